import { profilePreferences } from "../lib/api/preferences";
import { profileSync } from "../lib/api/sync";
import { PROFILE_PREFERENCE_KEYS } from "../lib/preferences";
import { useAppStore } from "./appStore";

type Values = Record<string, unknown>;

const synced = (key: string) => (PROFILE_PREFERENCE_KEYS as readonly string[]).includes(key);

function currentValues(): Values {
  const { preferences, theme } = useAppStore.getState();
  const all: Values = { ...preferences, theme };
  return Object.fromEntries(PROFILE_PREFERENCE_KEYS.map((key) => [key, all[key] ?? null]));
}

// Sends this machine's values of the profile's preferences; the core writes only those that changed.
export function saveProfilePreferences(): Promise<null> {
  return profilePreferences.save(currentValues());
}

// The profile's preferences win over this machine's; those the profile lacks are taken from this machine.
export async function loadProfilePreferences(): Promise<void> {
  const stored = await profilePreferences.get();
  const { theme, ...rest } = Object.fromEntries(Object.entries(stored).filter(([key]) => synced(key)));
  const store = useAppStore.getState();
  if (Object.keys(rest).length > 0) store.setPreferences(rest);
  if ((theme === "dark" || theme === "light") && theme !== store.theme) store.toggleTheme();
  await saveProfilePreferences();
}

// At login: with sync on, the profile's preferences (perhaps chosen on another machine) win; without it, the
// profile only keeps this machine's.
export async function openProfilePreferences(): Promise<void> {
  const { enabled } = await profileSync.status();
  await (enabled ? loadProfilePreferences() : saveProfilePreferences());
}
