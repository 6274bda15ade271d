import type { FileBrowserState, Folder, Server, SyncConfirmation, Workspace } from "../types";
import type { Slice } from "./slice";

// What the connection manager brought onto the page for the unlocked profile.
export interface ProfileDataSlice {
  servers: Server[];
  folders: Folder[];
  workspaces: Workspace[];
  activeWorkspaceId: string | null;
  sftpSessions: Record<string, FileBrowserState>;
  syncConfirmation: SyncConfirmation | null;
}

export const initialProfileData = (): ProfileDataSlice => ({
  servers: [],
  folders: [],
  workspaces: [],
  activeWorkspaceId: null,
  sftpSessions: {},
  syncConfirmation: null,
});

export const profileDataSlice: Slice<ProfileDataSlice> = () => initialProfileData();
