import { profiles } from "../../lib/api/profiles";
import { profileSync } from "../../lib/api/sync";
import type { SyncBackendInput } from "../../lib/contract/records";
import { newProfileProblem } from "./newProfile";

export interface FirstStartJoin {
  name: string;
  password: string;
  confirm: string;
  backend: SyncBackendInput;
  key: string;
}

// What the page can tell before asking the core; null when the form may go.
export function joinFormProblem(join: FirstStartJoin): string | null {
  const profileProblem = newProfileProblem(join.name, join.password, join.confirm);
  if (profileProblem) return profileProblem;
  return join.key.trim() ? null : "Enter the sync key shown on the other machine";
}

// A new profile on this machine, joined to the sync another machine started; answers its display name. A join
// that fails takes the new profile with it, so the next try starts from nothing rather than from a stray profile.
export async function joinFromFirstStart(join: FirstStartJoin): Promise<string> {
  const profile = await profiles.create(join.name.trim(), join.password, false);
  try {
    await profiles.load(profile.id);
    if (!(await profiles.authenticate(join.password))) throw "Authentication failed";
    await profileSync.join(join.backend, join.key.trim());
    return profile.displayName;
  } catch (failure) {
    await profiles.logout().catch(() => undefined);
    await profiles.remove(profile.id).catch(() => undefined);
    throw failure;
  }
}
