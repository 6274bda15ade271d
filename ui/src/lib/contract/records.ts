// The records the core sends and takes. Keys are as they travel: camelCase for profiles, servers, folders,
// vault items, editor files and port forwards; snake_case for directory entries, insights and event payloads.

export type Bytes = number[];

export interface ProfileMetadata {
  id: string;
  displayName: string;
  lastUsedAt: string;
  dbPath?: string;
}

// ---- Application core ----

export interface PasswordOptions {
  length: number;
  uppercase: boolean;
  lowercase: boolean;
  numbers: boolean;
  symbols: boolean;
  easyToRead: boolean;
  easyToSay: boolean;
  allCharacters: boolean;
  excludeChars: string;
  minUppercase: number;
  minLowercase: number;
  minNumbers: number;
  minSymbols: number;
}

export type PasswordStrength = "weak" | "fair" | "good" | "strong" | "very-strong";

export interface GeneratedPassword {
  password: string;
  strength: PasswordStrength;
  entropy: number;
}

export interface SshKeyGenOptions {
  keyType: string;
  keySize?: number | null;
  comment?: string | null;
  passphrase?: string | null;
}

export interface SshKeyPair {
  privateKey: string;
  publicKey: string;
  fingerprint: string;
  keyType: string;
  keySize: number | null;
  comment: string | null;
}

// ---- Server inventory ----

export type AuthType = "password" | "privateKey" | "agent" | "keyFile";
// "telnet": a terminal only, which sends everything in clear.
// "serial": a serial line on this machine, reached through its device rather than host and port.
export type ServerProtocol = "ssh" | "ftp" | "ftps" | "telnet" | "serial";
// Whether the server's X11 clients may show windows on this desktop; untrusted ones under the X SECURITY
// extension's limits.
export type X11Forwarding = "off" | "untrusted" | "trusted";

export interface Server {
  id: string;
  name: string;
  host: string;
  port: number;
  username: string;
  authType: AuthType;
  protocol: ServerProtocol;
  usePassiveMode: boolean | null;
  folderId: string | null;
  createdAt: string;
  updatedAt: string;
  keyPath: string | null;
  agentForwarding: boolean;
  keepAliveInterval: number;
  jumpServerId: string | null;
  keyPassphraseRemembered: boolean;
  x11Forwarding: X11Forwarding;
  // The server's own colour ("#rrggbb") and short label ("PROD"); without them it takes its folder's
  // (lib/serverMarks resolves that). Labels name groups of servers: filters and targets use them.
  color: string | null;
  label: string | null;
  // The colour scheme its terminals are drawn with, by name; without one, its folder's (lib/terminalSchemes).
  terminalScheme: string | null;
  // A serial line's settings (its device is also its host); null for every other server.
  serial: SerialSettings | null;
}

// ---- Serial lines ----

export interface SerialDevice {
  path: string;
  // What the system says the device is ("FT232R USB UART"); empty when it says nothing.
  description: string;
}

export type SerialParity = "none" | "even" | "odd";
export type SerialFlowControl = "none" | "rtscts" | "xonxoff";
// What Enter sends down the line.
export type SerialEnter = "cr" | "lf" | "crlf";

export interface SerialSettings {
  device: string;
  speed: number;
  dataBits: number;
  parity: SerialParity;
  stopBits: number;
  flowControl: SerialFlowControl;
  enter: SerialEnter;
}

export interface ServerInput {
  name: string;
  host: string;
  port: number;
  username: string;
  authType: AuthType;
  protocol: ServerProtocol;
  usePassiveMode?: boolean | null;
  password?: string | null;
  privateKey?: string | null;
  folderId?: string | null;
  keyPath?: string | null;
  agentForwarding?: boolean;
  keepAliveInterval?: number;
  jumpServerId?: string | null;
  x11Forwarding?: X11Forwarding;
  // Absent or empty: none.
  color?: string | null;
  label?: string | null;
  terminalScheme?: string | null;
  // A serial line's settings, required for one and refused for any other server.
  serial?: SerialSettings | null;
}

export interface UnsavedHost {
  host: string;
  port?: number;
  username: string;
  password?: string | null;
  keyFile?: string | null;
  jumpServerId?: string | null;
  agentForwarding?: boolean;
  x11Forwarding?: X11Forwarding;
}

// How terminal sessions are logged: files in `folder` (0700) named by `nameTemplate` ({server}, {host},
// {user}, {date}, {time}), plain text or `raw`, optional time stamps, rotated past `maxBytes` (0: never).
export interface SessionLogSettings {
  enabled: boolean;
  folder: string;
  nameTemplate?: string;
  raw?: boolean;
  timestamps?: boolean;
  maxBytes?: number;
  keepFiles?: number;
}

// Whether commands typed in server terminals are kept and offered again (off until turned on), and how many
// of them each server keeps.
export interface CommandHistorySettings {
  enabled: boolean;
  perServer: number;
}

// A Host entry of ~/.ssh/config, as the import dialog lists it.
export interface SshConfigHost {
  alias: string;
  hostName: string;
  user: string | null;
  port: number;
  identityFile: string | null;
  proxyJump: string | null;
  agentForwarding: boolean;
  x11Forwarding: X11Forwarding;
  saved: boolean;
  // The saved server with the same address, port, user, key and route.
  savedAs: string | null;
  // Why the host cannot be imported (a ProxyCommand on its way).
  refusal: string | null;
}

export interface SshConfigHosts {
  path: string;
  hosts: SshConfigHost[];
  warnings: string[];
}

// A session of another tool's file, as the import dialog lists it.
export interface ToolImportHost {
  name: string;
  host: string;
  port: number;
  // null: the file names none; the connect asks for it.
  user: string | null;
  // Where it goes: the tool's folder, then the file's own folders, joined by "/".
  folder: string;
  keyFile: string | null;
  // Whether its password comes along.
  password: boolean;
  agentForwarding: boolean;
  x11Forwarding: X11Forwarding;
  // The saved server with the same host, port and user; it is not imported again.
  savedAs: string | null;
  // An earlier session of the same file with the same host, port and user.
  repeats: string | null;
}

export interface ToolImportHosts {
  path: string;
  tool: "PuTTY" | "MobaXterm" | "SecureCRT" | "Remmina" | "CSV";
  // Whether this format's passwords are imported (only a CSV's password column is).
  carriesPasswords: boolean;
  hosts: ToolImportHost[];
  warnings: string[];
}

// What a folder transfer passed over: entries that could not be copied on their own.
export interface FolderTransfer {
  skipped: { path: string; reason: string }[];
  // "3 entries skipped: …"; null when none was.
  summary: string | null;
}

export interface SshConfigImport {
  imported: Server[];
  skipped: string[];
}

// Skipped: the names of sessions saved already or repeated in the file.
export type ToolImport = SshConfigImport;

// A credential that is not stored is absent, never null.
export interface ServerCredentials {
  password?: string;
  privateKey?: string;
}

export interface Folder {
  id: string;
  name: string;
  parentId: string | null;
  createdAt: string;
  updatedAt: string;
  color: string | null;
  label: string | null;
  terminalScheme: string | null;
}

export interface ServerBackup {
  id: string;
  name: string;
  host: string;
  port: number;
  username: string;
  authType: AuthType;
  protocol: ServerProtocol;
  usePassiveMode: boolean | null;
  encryptedPassword?: Bytes;
  encryptedPrivateKey?: Bytes;
  folderId: string | null;
  createdAt: string;
  updatedAt: string;
  keyPath?: string | null;
  agentForwarding?: boolean;
  keepAliveInterval?: number;
  jumpServerId?: string | null;
  encryptedKeyPassphrase?: Bytes;
  x11Forwarding?: X11Forwarding;
  serial?: SerialSettings;
}

// A server of a full backup named like one the profile holds, and what its restore does with it.
export interface BackupConflict {
  id: string;
  name: string;
  host: string;
  port: number;
  username: string;
  protocol: string;
}
export type BackupConflictChoice = "skip" | "replace" | "keepBoth";

export interface BackupFile {
  version: string;
  appVersion: string;
  exportedAt: string;
  serverCount: number;
  servers: ServerBackup[];
}

export interface ImportResult {
  success: boolean;
  importedCount: number;
  failedCount: number;
  errors: string[];
}

// ---- Remote sessions ----

export interface FileEntry {
  name: string;
  path: string;
  size: number;
  modified: string;
  is_directory: boolean;
  permissions: string;
}

export type FtpFile = FileEntry;

export type PortForwardType = "local-to-remote" | "remote-to-local" | "dynamic";
export type PortForwardStatus = "stopped" | "active" | "error";

export interface PortForwardInput {
  name: string;
  type: PortForwardType;
  localPort: number;
  remoteHost: string;
  remotePort: number;
  autoStart: boolean;
  autoReconnect: boolean;
}

export interface PortForward extends PortForwardInput {
  id: string;
  status: PortForwardStatus;
  bytesTransferred: number;
  errorMessage: string | null;
  createdAt: string;
  serverId: string;
}

export type OsType =
  | { type: "Ubuntu" | "Debian" | "Fedora" | "CentOS" | "RedHat" | "Arch" | "Unsupported" }
  | { type: "Other"; value: string };

export interface NetworkInterface {
  name: string;
  ip_address: string;
  cidr: string;
}

export interface SystemInfo {
  os_version: string;
  cpu_model: string;
  cpu_count: number;
  total_memory: string;
  total_swap: string;
  kernel_name: string;
  kernel_release: string;
  kernel_version: string;
  architecture: string;
  hostname: string;
  uptime: string;
  boot_time: string;
  logged_in_user: string;
  user_group: string;
  network_interfaces: NetworkInterface[];
}

export interface CurrentMetrics {
  cpu_percent: number;
  memory_percent: number;
  memory_used: number;
  memory_total: number;
  swap_percent: number;
  swap_used: number;
  swap_total: number;
  network_in_rate: number;
  network_out_rate: number;
}

// A host's figures at one moment for a terminal's status strip. The tick and byte counters only grow: two
// samples give the processor's share and the network rates, timed by the host's uptime.
export interface StatusSample {
  uptime_seconds: number;
  load_1: number;
  load_5: number;
  load_15: number;
  cpu_busy_ticks: number;
  cpu_total_ticks: number;
  memory_used: number;
  memory_total: number;
  memory_percent: number;
  disk_used: number;
  disk_total: number;
  disk_percent: number;
  network_received: number;
  network_sent: number;
}

export interface Service {
  name: string;
  load_state: string;
  active_state: string;
  sub_state: string;
  description: string;
}

export interface NetworkConnection {
  protocol: string;
  local_address: string;
  remote_address: string;
  state: string;
  process: string;
}

// ---- Local workstation ----

export type EditorType = "vscode" | "vscode-insiders" | "sublime" | "atom" | "custom";

export interface EditorPreferences {
  enabled: boolean;
  editorType: EditorType;
  customCommand: string | null;
  autoSync: boolean;
  cleanupOnClose: boolean;
}

export interface ExternalEditorFile {
  id: string;
  sessionId: string;
  remotePath: string;
  localTempPath: string;
  lastModified: number;
  isSynced: boolean;
  workspaceId: string;
  createdAt: string;
}

// ---- Knowledge vault ----

interface VaultStamps {
  id: string;
  createdAt: string;
  updatedAt: string;
}

export interface VaultProjectInput {
  name: string;
  description?: string | null;
  icon?: string | null;
  color?: string | null;
}
export interface VaultProject extends VaultStamps {
  name: string;
  description: string | null;
  icon: string | null;
  color: string | null;
  archived: boolean;
}

export interface VaultNoteInput {
  projectId: string;
  title: string;
  content?: string | null;
  pinned?: boolean;
}
export interface VaultNote extends VaultStamps {
  projectId: string;
  title: string;
  content: string | null;
  pinned: boolean;
}

export interface VaultCredentialInput {
  projectId: string;
  name: string;
  username?: string | null;
  password?: string | null;
  url?: string | null;
  notes?: string | null;
}
export interface VaultCredential extends VaultStamps {
  projectId: string;
  name: string;
  username: string | null;
  password: string | null;
  url: string | null;
  notes: string | null;
}

export interface VaultSshRecordInput {
  projectId: string;
  name: string;
  host: string;
  port: number;
  username: string;
  authType: string;
  password?: string | null;
  privateKey?: string | null;
  notes?: string | null;
}
export interface VaultSshRecord extends VaultStamps {
  projectId: string;
  name: string;
  host: string;
  port: number;
  username: string;
  authType: string;
  password: string | null;
  privateKey: string | null;
  notes: string | null;
}

export interface VaultApiKeyInput {
  projectId: string;
  name: string;
  keyValue: string;
  notes?: string | null;
}
export interface VaultApiKey extends VaultStamps {
  projectId: string;
  name: string;
  keyValue: string;
  notes: string | null;
}

export interface VaultCommandInput {
  projectId: string;
  name: string;
  command: string;
  description?: string | null;
  shellType?: string | null;
  osType?: string | null;
  riskLevel?: string | null;
  tags?: string | null;
}
export interface VaultCommand extends VaultStamps {
  projectId: string;
  name: string;
  command: string;
  description: string | null;
  shellType: string | null;
  osType: string | null;
  riskLevel: string | null;
  tags: string | null;
}

// Text the palette sends to terminals; `{{name}}` placeholders are asked for first. Without `runAtOnce` the
// text waits at the prompt for the user's Enter.
export interface SnippetInput {
  name: string;
  body: string;
  description?: string | null;
  runAtOnce?: boolean;
}
export interface Snippet extends VaultStamps {
  name: string;
  body: string;
  description: string | null;
  runAtOnce: boolean;
}

// A pane layout saved by name; `layout` is the page's own text (lib/savedLayouts), stored encrypted.
export interface SavedLayoutInput {
  name: string;
  layout: string;
}
export interface SavedLayout extends VaultStamps {
  name: string;
  layout: string;
}

// One end of a queued transfer: a local path, or a path on a saved server.
export type TransferEndpoint =
  { kind: "local"; path: string } | { kind: "sftp" | "ftp"; serverId: string; path: string };

export type TransferQueueState = "waiting" | "running" | "paused" | "done" | "failed" | "cancelled";

export interface TransferQueueEntry {
  id: string;
  source: TransferEndpoint;
  destination: TransferEndpoint;
  folder: boolean;
  // Who asked for it: the page's queue, the file manager, a drop, a sync or a job.
  origin: "queue" | "files" | "drop" | "sync" | "job";
  state: TransferQueueState;
  bytes: number;
  total: number;
  error: string | null;
  createdAt: string;
  finishedAt: string | null;
  // Followed only (the file manager or a sync runs it): cancelled there, paused when `canPause`.
  tracked: boolean;
  canPause: boolean;
  // Bytes per second while it runs, and the seconds left at that speed (null when unknown).
  speed: number;
  etaSeconds: number | null;
  // While it runs: how often its connection dropped and it tried again, and when it tries next (its
  // `error` then says why).
  retries: number;
  retryAt: string | null;
}

export interface TransferQueueSettings {
  maxRunning: number;
  // Bytes per second by server id.
  speedLimits: Record<string, number>;
}

export interface TransferQueue {
  entries: TransferQueueEntry[];
  settings: TransferQueueSettings;
}

// Worker-K5: one request run on many servers.
export interface WorkerTargets {
  serverIds: string[];
  folderIds: string[];
  // Every server showing one of these labels (its own, else the nearest folder's), in any case.
  labels: string[];
}
export type WorkerPayloadKind = "command" | "script";
export interface WorkerRunRequest {
  targets: WorkerTargets;
  kind: WorkerPayloadKind;
  // The command line as typed, or the script's text.
  text: string;
  env: Record<string, string>;
  sudo: boolean;
  // Per host; 0: none.
  timeoutSeconds: number;
  concurrency: number;
}
export interface WorkerTarget {
  serverId: string;
  name: string;
  host: string;
  port: number;
  // Why the run cannot reach it, or null.
  unreachable: string | null;
  // The label it shows (its own, else the nearest folder's), or null.
  label: string | null;
}
export type WorkerHostState =
  "waiting" | "connecting" | "running" | "done" | "failed" | "timedOut" | "unreachable" | "cancelled";
export interface WorkerHost {
  index: number;
  serverId: string;
  name: string;
  host: string;
  port: number;
  state: WorkerHostState;
  exitStatus: number | null;
  error: string;
  durationMs: number;
  stdoutBytes: number;
  stderrBytes: number;
  truncated: boolean;
}
export interface WorkerSummary {
  total: number;
  waiting: number;
  active: number;
  ok: number;
  failed: number;
  timedOut: number;
  unreachable: number;
  cancelled: number;
}
export interface WorkerRun {
  runId: string;
  label: string;
  jobId: string | null;
  request: WorkerRunRequest;
  startedAt: number;
  finishedAt: number | null;
  hosts: WorkerHost[];
  summary: WorkerSummary;
}
// A host's output as kept: each stream up to `boundBytes`, then "[output truncated]".
export interface WorkerHostOutput {
  stdout: string;
  stderr: string;
  stdoutTruncated: boolean;
  stderrTruncated: boolean;
  boundBytes: number;
}

// One folder of a comparison: on this machine (serverId null) or on a saved server.
export interface FolderSide {
  serverId: string | null;
  path: string;
}
export type SyncDirection = "left_to_right" | "right_to_left" | "both";
// What a comparison and its synchronisation are asked for; a saved pair keeps it as its text.
export interface FolderSyncRequest {
  left: FolderSide;
  right: FolderSide;
  toleranceSeconds?: number;
  contentCheck?: boolean;
  direction?: SyncDirection;
  deletes?: boolean;
}
export type CompareState =
  | "same"
  | "left_only"
  | "right_only"
  | "left_newer"
  | "right_newer"
  | "size_differs"
  | "content_differs"
  | "conflict"
  | "skipped";
export interface CompareSideItem {
  size: number;
  mtime: number;
  folder: boolean;
  reason?: string;
}
export interface CompareEntry {
  path: string;
  state: CompareState;
  folder: boolean;
  left: CompareSideItem | null;
  right: CompareSideItem | null;
}
export interface Comparison {
  // Every entry that is not the same on both sides; the same ones are only counted.
  entries: CompareEntry[];
  summary: Record<CompareState, { count: number; bytes: number }>;
}
export interface SyncAction {
  op: "make_folder" | "copy" | "delete";
  // The side that changes.
  to: "left" | "right";
  path: string;
  size: number;
  folder: boolean;
}
export interface SyncPlan {
  actions: SyncAction[];
  left_alone: { path: string; why: string }[];
  copy_bytes: number;
}
export interface FolderCompareResult {
  comparison: Comparison;
  plan: SyncPlan;
}
export interface SyncOutcome {
  folders_made: number;
  copied: number;
  deleted: number;
  bytes: number;
}
// A saved pair: `pair` is a FolderSyncRequest with the schedule ({intervalMinutes}) as JSON, stored encrypted.
export interface SyncPairInput {
  name: string;
  pair: string;
}
export interface SyncPair extends VaultStamps {
  name: string;
  pair: string;
}

// A run saved under a name; `schedule` is "every N" (minutes) or five cron fields, or null.
export interface WorkerJob {
  id: string;
  name: string;
  request: WorkerRunRequest;
  schedule: string | null;
  lastRunAt: number | null;
  missedRuns: number;
  lastMissedAt: number | null;
  createdAt: string;
  updatedAt: string;
  // Off: the schedule is kept but not followed.
  enabled: boolean;
}
// A run in the history, as listed: the command and the host names, without their output.
export interface WorkerHistoryEntry {
  id: string;
  label: string;
  jobId: string | null;
  startedAt: number;
  finishedAt: number;
  summary: WorkerSummary;
  text: string;
  hosts: string[];
}
export type WorkerHistoryHost = WorkerHost & WorkerHostOutput;
// One run of the history whole.
export interface WorkerHistoryRun extends Omit<WorkerHistoryEntry, "hosts"> {
  request: WorkerRunRequest;
  hosts: WorkerHistoryHost[];
}

// End-to-end encrypted sync. The back-end as the user types it; `secret` is the WebDAV app password or the
// S3 secret key, stored encrypted and never answered back.
export type SyncBackendKind = "folder" | "webdav" | "s3";
export interface SyncBackendInput {
  kind: SyncBackendKind;
  folder?: string | null;
  url?: string | null;
  user?: string | null;
  endpoint?: string | null;
  region?: string | null;
  bucket?: string | null;
  keyId?: string | null;
  secret?: string | null;
}
export type SyncBackend = Omit<SyncBackendInput, "secret">;
export interface ProfileSyncProgress {
  phase: string;
  done: number;
  total: number;
}
export interface ProfileSyncStatus {
  enabled: boolean;
  backend: SyncBackend | null;
  deviceId: string;
  lastSyncedAt: string | null;
  waiting: number;
  error: string;
  running: boolean;
  progress: ProfileSyncProgress | null;
  refused: string[];
  /** For each device whose change objects wait: which of its changes they wait for. */
  held: string[];
  /** Records where a merge set aside another device's concurrent edit (the record history keeps it). */
  setAside: { kind: string; id: string; name: string }[];
}
export interface ProfileSyncOutcome {
  received: number;
  sent: number;
  waiting: number;
  refused: string[];
}
// One version of a synced record; sealed fields show only whether they are set (true/false).
// A record sync keeps: its name is its latest version's name or title, else its id.
export interface ProfileSyncRecord {
  id: string;
  name: string;
  deleted: boolean;
}

export interface ProfileSyncVersion {
  index: number;
  device: string;
  at: number;
  deleted: boolean;
  current: boolean;
  fields: Record<string, unknown>;
  /** The later version of another device that, written without having seen this one, replaced its `fields`. */
  setAsideBy?: { device: string; at: number; fields: string[] };
}
