import { useEffect } from "react";

// A change saved in one tab of a project reloads the project's other open screens, so a dashboard's
// counts and a list's rows follow what was just saved elsewhere.
const listeners = new Set<(projectId: string) => void>();

export function vaultItemsChanged(projectId: string): void {
  for (const listener of [...listeners]) listener(projectId);
}

export function useVaultChanges(projectId: string, reload: () => unknown): void {
  useEffect(() => {
    const listener = (changed: string) => {
      if (changed === projectId) void reload();
    };
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  }, [projectId, reload]);
}
