import { LEGACY_KEYS, removeKey } from "../../lib/storage";
import { initialActivity } from "./activity";
import { initialProfileData } from "./profileData";
import type { Slice } from "./slice";
import { initialTransferQueue } from "./transferQueue";
import { initialTransfers } from "./transfers";
import { initialVault } from "./vault";

export interface SessionSlice {
  // The unlocked profile. The master password itself is never kept: screens that must know whether a
  // profile is unlocked read `isAuthenticated`.
  isAuthenticated: boolean;
  profileName: string | null;
  setAuthenticated: (isAuthenticated: boolean, profileName?: string | null) => void;
  isLocked: boolean;
  setLocked: (locked: boolean) => void;
  // Drops everything of the profile; appearance and the shown sub-application belong to the machine.
  logout: () => void;
}

const initialSession = () => ({ isAuthenticated: false, profileName: null, isLocked: false });

// Every slice that belongs to the unlocked profile, as it is before anyone logs in.
export const initialProfileState = () => ({
  ...initialSession(),
  ...initialActivity(),
  ...initialTransfers(),
  ...initialTransferQueue(),
  ...initialProfileData(),
  ...initialVault(),
});

export const sessionSlice: Slice<SessionSlice> = (set) => ({
  ...initialSession(),
  setAuthenticated: (isAuthenticated, profileName = null) =>
    set({ isAuthenticated, profileName: profileName ? profileName : null }),
  setLocked: (isLocked) => set({ isLocked }),
  // The workspace snapshot stays: the next login rebuilds the workspaces from it.
  logout: () => {
    for (const key of LEGACY_KEYS) removeKey(key);
    set(initialProfileState());
  },
});
