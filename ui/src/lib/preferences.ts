import { readKey, STORAGE_KEYS } from "./storage";

export type AccentKey = "red" | "pink" | "green" | "teal" | "blue" | "sky" | "purple" | "gold" | "slate";

export interface AppPreferences {
  autosaveDelay: number;
  autoLockTimeout: number;
  autoLockEnabled: boolean;
  externalEditorEnabled: boolean;
  externalEditorType: string;
  externalEditorCustomCommand: string;
  externalEditorAutoSync: boolean;
  zoomLevel: number;
  accentColor: AccentKey | string;
  // A dropped SSH terminal connects again by itself.
  autoReconnect: boolean;
  // Terminals keep an accessible copy of their text for screen readers (xterm.js's screen-reader mode).
  terminalScreenReader: boolean;
  // A paste into a terminal on a labelled server ("PROD") asks first.
  confirmLabelledPaste: boolean;
  // What a double-click on a server opens: "terminal", "sftp" (its files) or "chooser".
  serverDoubleClick: string;
  // A strip of the host's live figures under SSH terminals, and the servers that choose for themselves.
  statusStrip: boolean;
  statusStripServers: Record<string, boolean>;
  // Fields of other versions are carried along unchanged.
  [extra: string]: unknown;
}

export const DEFAULT_PREFERENCES: AppPreferences = {
  autosaveDelay: 2000,
  autoLockTimeout: 15,
  autoLockEnabled: false,
  externalEditorEnabled: true,
  externalEditorType: "vscode",
  externalEditorCustomCommand: "",
  externalEditorAutoSync: false,
  zoomLevel: 1,
  accentColor: "purple",
  autoReconnect: true,
  terminalScreenReader: false,
  confirmLabelledPaste: false,
  serverDoubleClick: "terminal",
  statusStrip: false,
  statusStripServers: {},
};

// The preferences that go with the profile to the user's other machines (besides the theme); the zoom and
// the external editor's program are about this machine and stay with it.
export const PROFILE_PREFERENCE_KEYS = [
  "theme",
  "accentColor",
  "autosaveDelay",
  "autoLockEnabled",
  "autoLockTimeout",
  "autoReconnect",
  "terminalSchemes",
] as const;

// The defaults with every stored field laid over them, one by one; text that is not a JSON object gives the defaults.
export function mergePreferences(stored: string | null): AppPreferences {
  if (stored === null) return { ...DEFAULT_PREFERENCES };
  try {
    const parsed: unknown = JSON.parse(stored);
    if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return { ...DEFAULT_PREFERENCES };
    return { ...DEFAULT_PREFERENCES, ...(parsed as Record<string, unknown>) };
  } catch {
    return { ...DEFAULT_PREFERENCES };
  }
}

export function readPreferences(): AppPreferences {
  return mergePreferences(readKey(STORAGE_KEYS.appPreferences));
}
