// Browser-storage keys of the front end and safe access to them: a storage that throws (quota, disabled)
// must never break a screen.

export const STORAGE_KEYS = {
  theme: "theme",
  zoomLevel: "zoomLevel",
  appPreferences: "appPreferences",
  activeApp: "connectk5-navbar-active",
  workspaces: "connextk5_workspaces",
  expandedFolders: "expandedFolders",
  sidebarActiveTab: "sidebarActiveTab",
  vaultSidebarActiveTab: "vaultSidebarActiveTab",
  preferencesActiveCategory: "preferencesActiveCategory",
  workerConfirmAbove: "workerConfirmAbove",
  workerConfirmLabels: "workerConfirmLabels",
} as const;

// Keys of earlier versions that nothing writes any more; logout purges them.
export const LEGACY_KEYS = ["preferences", "masterPassword", "workspaces"] as const;

export function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage unavailable: the value lives in memory only
  }
}

export function removeKey(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // nothing to remove
  }
}
