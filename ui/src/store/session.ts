import { localShells } from "../lib/api/local";
import { profiles } from "../lib/api/profiles";
import { useAppStore } from "./appStore";
import { persistWorkspaces } from "./workspaces";

// Ends the profile's session in the core, then forgets it on the page.
export async function logout(): Promise<void> {
  const store = useAppStore.getState();
  // Local shells belong to the whole run, not to the profile: end them with the session.
  const shells = store.workspaces.flatMap((ws) =>
    ws.tabs.filter((t) => t.type === "local-terminal").map((t) => t.sessionId),
  );
  // What is open now is what the next login brings back.
  persistWorkspaces();
  try {
    await profiles.logout();
  } catch {
    store.addToast("error", "Failed to logout");
    return;
  }
  for (const id of shells) localShells.stop(id).catch(() => {});
  useAppStore.getState().logout();
  useAppStore.getState().addToast("success", "Logged out successfully");
}
