import type { PortForward } from "../../lib/contract/records";
import type { FileBrowserState, Folder, Server, SyncConfirmation, Workspace } from "../types";
import type { Slice } from "./slice";

// What the connection manager brought onto the page for the unlocked profile.
export interface ProfileDataSlice {
  servers: Server[];
  folders: Folder[];
  workspaces: Workspace[];
  activeWorkspaceId: string | null;
  sftpSessions: Record<string, FileBrowserState>;
  // Each server's saved port forwards, as last loaded.
  portForwards: Record<string, PortForward[]>;
  syncConfirmation: SyncConfirmation | null;
  // Bumped when the external files of a workspace changed outside the panel's own events.
  externalFilesRefreshTrigger: number;
}

export const initialProfileData = (): ProfileDataSlice => ({
  servers: [],
  folders: [],
  workspaces: [],
  activeWorkspaceId: null,
  sftpSessions: {},
  portForwards: {},
  syncConfirmation: null,
  externalFilesRefreshTrigger: 0,
});

export const profileDataSlice: Slice<ProfileDataSlice> = () => initialProfileData();
