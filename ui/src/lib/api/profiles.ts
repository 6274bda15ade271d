// Profiles, unlocking and logging out.
import { invoke } from "../bridge";

export const profiles = {
  isSetupNeeded: () => invoke("check_setup_needed"),
  legacyDatabaseExists: () => invoke("check_legacy_db_exists"),
  list: () => invoke("get_profiles"),
  create: (displayName: string, password: string | null, migrateLegacy: boolean) =>
    invoke("create_profile", { displayName, password, migrateLegacy }),
  load: (id: string) => invoke("load_profile", { id }),
  remove: (id: string) => invoke("delete_profile", { id }),
  // True when the password opens the loaded profile.
  authenticate: (password: string) => invoke("authenticate", { password }),
  logout: () => invoke("logout"),
  // Deletes the legacy database file, not a profile.
  resetLegacyDatabase: () => invoke("reset_database"),
};
