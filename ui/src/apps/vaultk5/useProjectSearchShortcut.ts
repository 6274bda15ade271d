import { useEffect } from "react";
import { hasShortcutModifier } from "../../lib/platform";
import { vaultShortcutsBlocked } from "./shortcuts";

// Ctrl+K opens the sidebar on its projects and puts the cursor in their search.
export function useProjectSearchShortcut(setCollapsed: (collapsed: boolean) => void, showProjects: () => void) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!hasShortcutModifier(event) || event.key.toLowerCase() !== "k" || vaultShortcutsBlocked()) return;
      event.preventDefault();
      setCollapsed(false);
      showProjects();
      window.setTimeout(() => document.getElementById("vault-project-search")?.focus(), 100);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [setCollapsed, showProjects]);
}
