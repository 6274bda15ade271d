import { useEffect } from "react";
import { onVaultItemsChanged } from "../../store/vault";

// Reloads a project's screen when a change to the project was saved in another of its tabs.
export function useVaultChanges(projectId: string, reload: () => unknown): void {
  useEffect(
    () =>
      onVaultItemsChanged((changed) => {
        if (changed === projectId) void reload();
      }),
    [projectId, reload],
  );
}
