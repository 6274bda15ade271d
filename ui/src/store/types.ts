import type { UnsavedHost as QuickHost } from "../lib/contract/records";
import type { PaneLayout } from "../lib/paneLayout";

export type { QuickHost };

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

export type TransferStatus = "pending" | "active" | "complete" | "error" | "cancelled" | "paused";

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

// Records of the server inventory, as the core answers them.
export type { AuthType, Folder, Server, ServerInput, X11Forwarding } from "../lib/contract/records";
export type { ServerProtocol as Protocol } from "../lib/contract/records";

export type TabType = "terminal" | "local-terminal" | "filemanager" | "insights" | "tools" | "editor";

export interface WorkspaceTab {
  id: string;
  sessionId: string;
  title: string;
  type: TabType;
  isLocal?: boolean;
  username?: string;
  protocol?: string;
  filePath?: string;
  fileContent?: string;
  isModified?: boolean;
  // Terminals: the folder the shell last reported, where a restore starts it again.
  cwd?: string;
  // A terminal on another server than its workspace's (opened in a pane beside the workspace's own).
  serverId?: string;
  serverName?: string;
  // Left out of the workspace's broadcast input.
  broadcastExcluded?: boolean;
  // An editor showing text that is no file (a host's output of a run): nothing to save, nothing to reopen.
  readOnly?: boolean;
}

export interface Workspace {
  id: string;
  // A server id, or "local" for the local machine.
  serverId: string;
  serverName: string;
  tabs: WorkspaceTab[];
  activeTabId: string | null;
  // "panes" once the tab area is split; the tree and its focus are then in `panes`.
  splitMode: "none" | "panes";
  panes?: { layout: PaneLayout; focusedPaneId: string; zoomedPaneId?: string | null };
  // Typed keys and pastes go to every terminal shown in a pane (but those left out).
  broadcast?: boolean;
  // A host reached by quick connect and not saved: kept in memory only, never in the snapshot.
  quick?: QuickHost;
  // What the workspace knows of its server before a tab is open; never saved.
  connection?: WorkspaceConnection;
}

export type WorkspaceConnection =
  | { state: "connecting" }
  // The checked session waits here for the first tab to take it.
  | { state: "ready"; spareSessionId?: string }
  | { state: "failed"; error: string };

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
  // A note editor's unsaved text, kept while the vault is left for another sub-application.
  draft?: { title: string; content: string };
}

export interface VaultWorkspace {
  id: string;
  projectId: string;
  // As it was when the workspace opened.
  projectName: string;
  tabs: VaultTab[];
  activeTabId: string | null;
}

// The file manager's state of one session; the snapshot keeps its paths.
export interface FileBrowserState {
  serverId: string;
  remotePath: string;
  localPath: string;
  [field: string]: unknown;
}
export interface SyncConfirmation {
  fileId: string;
  fileName: string;
  remotePath: string;
  workspaceId?: string;
}
