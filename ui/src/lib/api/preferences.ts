// The page's preferences kept in the profile, so they travel with its sync.
import { invoke } from "../bridge";

export const profilePreferences = {
  get: () => invoke("get_profile_preferences", {}),
  save: (values: Record<string, unknown>) => invoke("save_profile_preferences", { values }),
};
