import { create } from "zustand";
import { activitySlice, type ActivitySlice } from "./slices/activity";
import { appearanceSlice, type AppearanceSlice } from "./slices/appearance";
import { profileDataSlice, type ProfileDataSlice } from "./slices/profileData";
import { sessionSlice, type SessionSlice } from "./slices/session";
import { transferQueueSlice, type TransferQueueSlice } from "./slices/transferQueue";
import { transfersSlice, type TransfersSlice } from "./slices/transfers";
import { vaultSlice, type VaultSlice } from "./slices/vault";
import type { LogLevel, ToastType } from "./types";

// One store in slices. Session, activity, transfers, profile data and the vault belong to the unlocked
// profile and start over at logout; appearance belongs to the machine.
export type AppStore = SessionSlice &
  AppearanceSlice &
  ActivitySlice &
  TransfersSlice &
  TransferQueueSlice &
  ProfileDataSlice &
  VaultSlice;

export const useAppStore = create<AppStore>()((...a) => ({
  ...sessionSlice(...a),
  ...appearanceSlice(...a),
  ...activitySlice(...a),
  ...transfersSlice(...a),
  ...transferQueueSlice(...a),
  ...profileDataSlice(...a),
  ...vaultSlice(...a),
}));

// A toast from outside React's render (event handlers, async work).
export const toast = (type: ToastType, message: string) => useAppStore.getState().addToast(type, message);
// A line in the activity log, likewise.
export const log = (level: LogLevel, message: string) => useAppStore.getState().addLog(level, message);
