export const APP_KEYS = ["connectk5", "vaultk5", "jobsk5", "transferk5", "arkseal"] as const;
export type AppKey = (typeof APP_KEYS)[number];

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

// Records of the server inventory, as the core answers them.
export type Protocol = "ssh" | "ftp" | "ftps";
export type AuthType = "password" | "privateKey";

export interface Server {
  id: string;
  name: string;
  host: string;
  port: number;
  username: string;
  authType: AuthType;
  protocol?: Protocol | null;
  usePassiveMode?: boolean | null;
  folderId?: string | null;
  createdAt?: string;
  updatedAt?: string;
}

export interface Folder {
  id: string;
  name: string;
  parentId?: string | null;
  createdAt?: string;
  updatedAt?: string;
}

// What the page sends to create or update a server; a secret is sent only to set it.
export interface ServerInput {
  name: string;
  host: string;
  port: number;
  username: string;
  authType: AuthType;
  protocol: Protocol;
  usePassiveMode?: boolean;
  password?: string;
  privateKey?: string;
  folderId?: string | null;
}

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
}

export interface Workspace {
  id: string;
  // A server id, or "local" for the local machine.
  serverId: string;
  serverName: string;
  tabs: WorkspaceTab[];
  activeTabId: string | null;
  splitMode: "none";
}

export interface VaultWorkspace {
  id: string;
  projectId: string;
  [field: string]: unknown;
}

// The file manager's state of one session; the snapshot keeps its paths.
export interface FileBrowserState {
  serverId: string;
  remotePath: string;
  localPath: string;
  [field: string]: unknown;
}
export type SyncConfirmation = Record<string, unknown>;
