import { useState } from "react";
import { useAppStore } from "../../store/appStore";
import type { VaultTab } from "../../store/types";
import { noteSavers } from "./tabs";

// Closing a workspace's tab: one with unsaved changes is asked about first, and closes once they are saved
// or let go.
export function useTabClosing(workspaceId: string) {
  const [unsaved, setUnsaved] = useState<VaultTab | null>(null);
  const { addToast, removeVaultTab } = useAppStore.getState();

  const close = (tab: VaultTab) => (tab.isModified ? setUnsaved(tab) : removeVaultTab(workspaceId, tab.id));

  const saveAndClose = async (tab: VaultTab) => {
    setUnsaved(null);
    const save = noteSavers.get(tab.id);
    if (save && (await save())) {
      removeVaultTab(workspaceId, tab.id);
      addToast("success", "Changes saved");
    }
  };

  const discard = (tab: VaultTab) => {
    setUnsaved(null);
    removeVaultTab(workspaceId, tab.id);
  };

  return { unsaved, close, saveAndClose, discard, keep: () => setUnsaved(null) };
}
