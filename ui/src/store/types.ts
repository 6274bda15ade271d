export type ToastType = "success" | "error" | "warning" | "info";

export interface Toast {
  id: string;
  type: ToastType;
  message: string;
  // Milliseconds; 0 or less keeps the toast until it is closed.
  duration: number;
}

export type LogLevel = "info" | "success" | "warning" | "error";

export interface LogEntry {
  id: string;
  timestamp: Date;
  level: LogLevel;
  message: string;
}

export type TransferStatus = "pending" | "active" | "complete" | "error";

export interface TransferRecord {
  id: string;
  filename: string;
  sourcePath: string;
  destPath: string;
  direction: "download" | "upload";
  size: number;
  transferred: number;
  progress: number;
  speed: number;
  status: TransferStatus;
  startTime: Date;
  error?: string;
}

// Records of the connection manager and the vault. Their screens give them their full shape; the frame only
// needs to know they belong to the unlocked profile.
export interface Server {
  id: string;
  name: string;
  [field: string]: unknown;
}

export interface Folder {
  id: string;
  name: string;
  [field: string]: unknown;
}

export interface Workspace {
  id: string;
  [field: string]: unknown;
}

export type VaultTabType =
  | "dashboard"
  | "notes-list"
  | "note-edit"
  | "credentials-list"
  | "ssh-list"
  | "apikeys-list"
  | "commands-list"
  | "whiteboard";

export interface VaultTab {
  id: string;
  title: string;
  type: VaultTabType;
  // Only on the editor tab of a saved note.
  noteId?: string;
  isModified?: boolean;
}

export interface VaultWorkspace {
  id: string;
  projectId: string;
  // As it was when the workspace opened.
  projectName: string;
  tabs: VaultTab[];
  activeTabId: string | null;
}

export type FileBrowserState = Record<string, unknown>;
export type SyncConfirmation = Record<string, unknown>;
