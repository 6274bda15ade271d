import type { Theme } from "../../lib/accent";
import { readPreferences, type AppPreferences } from "../../lib/preferences";
import { readKey, STORAGE_KEYS, writeKey } from "../../lib/storage";
import { nextApp } from "../apps";
import type { Slice } from "./slice";

export interface AppearanceSlice {
  theme: Theme;
  toggleTheme: () => void;
  zoomLevel: number;
  setZoomLevel: (value: number) => void;
  preferences: AppPreferences;
  setPreferences: (partial: Partial<AppPreferences>) => void;
  loadPreferences: () => void;
  activeApp: string;
  setActiveApp: (key: string) => void;
  cycleApp: () => void;
}

function initialTheme(): Theme {
  return readKey(STORAGE_KEYS.theme) === "dark" ? "dark" : "light";
}

function initialZoom(): number {
  const value = parseFloat(readKey(STORAGE_KEYS.zoomLevel) ?? "");
  return Number.isFinite(value) && value > 0 ? value : 1;
}

export const appearanceSlice: Slice<AppearanceSlice> = (set, get) => ({
  theme: initialTheme(),
  toggleTheme: () => {
    const theme: Theme = get().theme === "light" ? "dark" : "light";
    writeKey(STORAGE_KEYS.theme, theme);
    set({ theme });
  },
  zoomLevel: initialZoom(),
  setZoomLevel: (zoomLevel) => set({ zoomLevel }),
  preferences: readPreferences(),
  setPreferences: (partial) => {
    const preferences = { ...get().preferences, ...partial };
    writeKey(STORAGE_KEYS.appPreferences, JSON.stringify(preferences));
    set({ preferences });
  },
  loadPreferences: () => set({ preferences: readPreferences() }),
  activeApp: readKey(STORAGE_KEYS.activeApp) || "connectk5",
  setActiveApp: (activeApp) => {
    writeKey(STORAGE_KEYS.activeApp, activeApp);
    set({ activeApp });
  },
  cycleApp: () => get().setActiveApp(nextApp(get().activeApp)),
});
