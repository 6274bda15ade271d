import { useCallback, useEffect, useState } from "react";
import type { VaultProject } from "../../lib/contract/records";
import { loadAllItems, loadProject } from "../../store/vault";
import { useVaultChanges } from "./changes";
import { KINDS, type KindKey, type VaultItem } from "./kinds";

export type KindLists = Record<KindKey, VaultItem[]>;

// The dashboard's project and every kind's items, reloaded when a change to the project is saved elsewhere.
export function useProjectDashboard(projectId: string) {
  const [project, setProject] = useState<VaultProject | null>(null);
  const [lists, setLists] = useState<KindLists | null>(null);

  const loadLists = useCallback(
    () =>
      loadAllItems(KINDS, projectId).then((loaded) => {
        if (loaded) setLists(Object.fromEntries(KINDS.map((kind, at) => [kind.key, loaded[at]])) as KindLists);
      }),
    [projectId],
  );

  useEffect(() => {
    let live = true;
    void loadProject(projectId).then((loaded) => {
      if (live && loaded) setProject(loaded);
    });
    void loadLists();
    return () => {
      live = false;
    };
  }, [projectId, loadLists]);
  useVaultChanges(projectId, loadLists);

  return { project, lists };
}
