import { useEffect } from "react";
import { hasShortcutModifier } from "../../lib/platform";
import { useAppStore } from "../../store/appStore";
import { vaultShortcutsBlocked } from "./shortcuts";
import { showNextWorkspace } from "./workspaceActions";

// Ctrl+Tab walks the open workspaces; Ctrl+W asks to close the one on screen.
export function useWorkspaceShortcuts(askToClose: (workspaceId: string) => void) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!hasShortcutModifier(event) || vaultShortcutsBlocked()) return;
      if (event.key === "Tab") {
        event.preventDefault();
        showNextWorkspace();
      } else if (event.key.toLowerCase() === "w") {
        event.preventDefault();
        const { vaultWorkspaces, activeVaultWorkspaceId } = useAppStore.getState();
        const active = vaultWorkspaces.find((w) => w.id === activeVaultWorkspaceId);
        if (active) askToClose(active.id);
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [askToClose]);
}
