import { useEffect, useState } from "react";
import { folders as foldersApi, sshConfig } from "../../lib/api/inventory";
import type { SshConfigHosts } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { toast, useAppStore } from "../../store/appStore";
import { inventoryStore } from "../../store/workspaces";
import { showImported } from "./importSummary";

// The target that stands for the "SSH config" folder at the root, made on the first import that needs it.
export const NEW_FOLDER = "__new__";
export const NEW_FOLDER_NAME = "SSH config";

// Reads ~/.ssh/config, with every host that can still be imported chosen, and imports the chosen ones into
// the target folder ("" is the root).
export function useSshConfigImport(onClose: () => void) {
  const folders = useAppStore((s) => s.folders);
  const [listing, setListing] = useState<SshConfigHosts | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [target, setTarget] = useState(NEW_FOLDER);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    sshConfig.hosts().then(
      (found) => {
        if (!live) return;
        setListing(found);
        setChosen(new Set(found.hosts.filter((h) => !h.saved && !h.refusal).map((h) => h.alias)));
      },
      (error) => live && setFailure(errorText(error)),
    );
    return () => {
      live = false;
    };
  }, []);

  const toggle = (alias: string) =>
    setChosen((current) => {
      const next = new Set(current);
      if (next.has(alias)) next.delete(alias);
      else next.add(alias);
      return next;
    });

  const folderId = async (): Promise<string | null> => {
    if (target !== NEW_FOLDER) return target || null;
    const existing = folders.find((f) => f.name === NEW_FOLDER_NAME && !f.parentId);
    if (existing) return existing.id;
    const created = await foldersApi.create(NEW_FOLDER_NAME, null);
    inventoryStore.addFolder(created);
    return created.id;
  };

  const runImport = async () => {
    if (!listing || chosen.size === 0 || busy) return;
    setBusy(true);
    try {
      const aliases = listing.hosts.filter((h) => chosen.has(h.alias)).map((h) => h.alias);
      const result = await sshConfig.importHosts(aliases, await folderId());
      showImported(result);
      onClose();
    } catch (error) {
      toast("error", `Failed to import from SSH config: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return { listing, failure, chosen, toggle, target, setTarget, busy, runImport };
}
