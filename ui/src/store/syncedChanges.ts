import { folders as folderList, servers as serverList } from "../lib/api/inventory";
import { profileSync } from "../lib/api/sync";
import type { Unlisten } from "../lib/bridge";
import { errorText } from "../lib/errors";
import { toast, useAppStore } from "./appStore";
import { loadProfilePreferences } from "./profilePreferences";
import { loadProjects, vaultItemsChanged } from "./vault";
import { inventoryStore } from "./workspaces";

// What a sync took in from another machine (in the background as well as on "Sync now"), or a restore
// from history brought back, shows at once in an open window: the server tree, the vault's projects and
// their open screens, the preferences.

async function reloadInventory(): Promise<void> {
  const [servers, folders] = await Promise.all([serverList.list(), folderList.list()]);
  inventoryStore.setServers(servers);
  inventoryStore.setFolders(folders);
}

async function reloadVault(): Promise<void> {
  await loadProjects();
  for (const project of useAppStore.getState().vaultProjects) vaultItemsChanged(project.id);
}

export async function showSyncedChanges(kinds: string[]): Promise<void> {
  const reloads: Promise<void>[] = [];
  if (kinds.includes("servers") || kinds.includes("folders")) reloads.push(reloadInventory());
  if (kinds.some((kind) => kind.startsWith("vault_"))) reloads.push(reloadVault());
  if (kinds.includes("profile_preferences")) reloads.push(loadProfilePreferences());
  await Promise.all(reloads);
}

export function listenForSyncedChanges(): Unlisten {
  return profileSync.onMerged((merged) =>
    showSyncedChanges(merged.kinds).catch((e) => toast("error", `Failed to show synced changes: ${errorText(e)}`)),
  );
}
