import { create } from "zustand";
import type { Theme } from "../lib/accent";
import { readPreferences, type AppPreferences } from "../lib/preferences";
import { LEGACY_KEYS, readKey, removeKey, STORAGE_KEYS, writeKey } from "../lib/storage";
import {
  APP_KEYS,
  type FileBrowserState,
  type Folder,
  type LogEntry,
  type LogLevel,
  type Server,
  type SyncConfirmation,
  type Toast,
  type ToastType,
  type TransferRecord,
  type VaultWorkspace,
  type Workspace,
} from "./types";

export interface AppStore {
  // The unlocked profile. The master password itself is never kept: screens that must know whether a
  // profile is unlocked read `isAuthenticated`.
  isAuthenticated: boolean;
  profileName: string | null;
  setAuthenticated: (isAuthenticated: boolean, profileName?: string | null) => void;
  logout: () => void;

  isLocked: boolean;
  setLocked: (locked: boolean) => void;

  theme: Theme;
  toggleTheme: () => void;

  activeApp: string;
  setActiveApp: (key: string) => void;
  cycleApp: () => void;

  zoomLevel: number;
  setZoomLevel: (value: number) => void;

  logs: LogEntry[];
  addLog: (level: LogLevel, message: string) => void;
  clearLogs: () => void;

  toasts: Toast[];
  addToast: (type: ToastType, message: string, duration?: number) => void;
  removeToast: (id: string) => void;

  preferences: AppPreferences;
  setPreferences: (partial: Partial<AppPreferences>) => void;
  loadPreferences: () => void;

  // What the unlocked profile brought onto the page; logout drops all of it.
  servers: Server[];
  folders: Folder[];
  workspaces: Workspace[];
  activeWorkspaceId: string | null;
  sftpSessions: Record<string, FileBrowserState>;
  syncConfirmation: SyncConfirmation | null;
  vaultWorkspaces: VaultWorkspace[];
  activeVaultWorkspaceId: string | null;

  transfers: TransferRecord[];
  addTransfer: (record: TransferRecord) => void;
  updateTransfer: (id: string, fields: Partial<TransferRecord>) => void;
  removeTransfer: (id: string) => void;
}

const uniqueSuffix = () => `${Date.now()}-${Math.random()}`;

function initialTheme(): Theme {
  return readKey(STORAGE_KEYS.theme) === "dark" ? "dark" : "light";
}

function initialZoom(): number {
  const value = parseFloat(readKey(STORAGE_KEYS.zoomLevel) ?? "");
  return Number.isFinite(value) && value > 0 ? value : 1;
}

function profileData() {
  return {
    servers: [],
    folders: [],
    workspaces: [],
    activeWorkspaceId: null,
    sftpSessions: {},
    syncConfirmation: null,
    vaultWorkspaces: [],
    activeVaultWorkspaceId: null,
    transfers: [],
    logs: [],
    toasts: [],
  };
}

export const useAppStore = create<AppStore>()((set, get) => ({
  isAuthenticated: false,
  profileName: null,
  setAuthenticated: (isAuthenticated, profileName = null) =>
    set({ isAuthenticated, profileName: profileName ? profileName : null }),

  logout: () => {
    removeKey(STORAGE_KEYS.workspaces);
    for (const key of LEGACY_KEYS) removeKey(key);
    // Theme, zoom, preferences and the shown sub-application are the machine's, not the profile's.
    set({ isAuthenticated: false, profileName: null, isLocked: false, ...profileData() });
  },

  isLocked: false,
  setLocked: (isLocked) => set({ isLocked }),

  theme: initialTheme(),
  toggleTheme: () => {
    const theme: Theme = get().theme === "light" ? "dark" : "light";
    writeKey(STORAGE_KEYS.theme, theme);
    set({ theme });
  },

  activeApp: readKey(STORAGE_KEYS.activeApp) || "connectk5",
  setActiveApp: (activeApp) => {
    writeKey(STORAGE_KEYS.activeApp, activeApp);
    set({ activeApp });
  },
  cycleApp: () => {
    const at = APP_KEYS.indexOf(get().activeApp as (typeof APP_KEYS)[number]);
    get().setActiveApp(APP_KEYS[(at + 1) % APP_KEYS.length]);
  },

  zoomLevel: initialZoom(),
  setZoomLevel: (zoomLevel) => set({ zoomLevel }),

  addLog: (level, message) =>
    set((state) => ({
      logs: [...state.logs, { id: `log-${uniqueSuffix()}`, timestamp: new Date(), level, message }],
    })),
  clearLogs: () => set({ logs: [] }),

  addToast: (type, message, duration = 5000) =>
    set((state) => ({ toasts: [...state.toasts, { id: `toast-${uniqueSuffix()}`, type, message, duration }] })),
  removeToast: (id) => set((state) => ({ toasts: state.toasts.filter((toast) => toast.id !== id) })),

  preferences: readPreferences(),
  setPreferences: (partial) => {
    const preferences = { ...get().preferences, ...partial };
    writeKey(STORAGE_KEYS.appPreferences, JSON.stringify(preferences));
    set({ preferences });
  },
  loadPreferences: () => set({ preferences: readPreferences() }),

  ...profileData(),

  addTransfer: (record) => set((state) => ({ transfers: [...state.transfers, record] })),
  updateTransfer: (id, fields) =>
    set((state) =>
      state.transfers.some((t) => t.id === id)
        ? { transfers: state.transfers.map((t) => (t.id === id ? { ...t, ...fields } : t)) }
        : state,
    ),
  removeTransfer: (id) => set((state) => ({ transfers: state.transfers.filter((t) => t.id !== id) })),
}));
