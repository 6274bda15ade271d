// Every event the core sends to the page: its name, or the pattern of names carrying a session id, and its payload.
import type { Bytes, TransferQueueEntry, WorkerHost, WorkerSummary } from "./records";

// What a running comparison has done on one side: entries read, and files hashed of those it hashes.
export interface FolderCompareProgress {
  compare_id: string;
  side: "left" | "right";
  entries: number;
  hashed: number;
  to_hash: number;
}

export interface TransferProgress {
  transfer_id: string;
  bytes_transferred: number;
  total_bytes: number;
  progress: number;
  speed: string;
}

export interface TransferComplete {
  transfer_id: string;
  // "paused": stopped from the queue keeping what it copied; it goes on as a queue entry there.
  status: "completed" | "cancelled" | "failed" | "paused";
  // The failure's text, when it failed.
  error?: string;
}

export interface DesktopDrop {
  x: number;
  y: number;
  items: { path: string; folder: boolean }[];
}

export interface ExternalFileOpened {
  file_id: string;
  workspace_id: string;
}

export interface ExternalFileEvent {
  file_id: string;
}

export interface ExternalFileSyncError {
  file_id: string;
  error: string;
}

// The shell of an SSH session ended itself: its exit status, or null when a signal ended it.
export interface SshExit {
  exit_status: number | null;
}

// Why a console (a telnet connection, a serial line) ended by itself, as a sentence.
export interface ConsoleEnded {
  reason: string;
}

// A login's question the saved credentials do not answer (a keyboard-interactive round): answered with
// "ssh_auth_answer", one answer per prompt in order, or declined with null.
export interface SshAuthPrompt {
  promptId: string;
  serverId: string;
  serverName: string;
  name: string;
  instruction: string;
  // echo: the answer may be shown as typed (a user name); otherwise it is hidden (a code, a password).
  prompts: { text: string; echo: boolean }[];
  // The answer is the server's password, and may be saved with it ("Remember", unticked until ticked).
  remember: boolean;
}

// The question is no longer waiting (answered, declined, timed out, or its profile closed).
export interface SshAuthPromptEnded {
  promptId: string;
}

// A connect waits for the user before trusting a host key that no known_hosts file holds; answered with
// "ssh_host_key_answer" under its question id.
export interface HostKeyQuestion {
  question_id: string;
  server_id: string;
  server_name: string;
  host: string;
  port: number;
  // The server is a jump host on the way to another one.
  jump_host: boolean;
  key_type: string;
  fingerprint: string;
  // OpenSSH's visual host key, lines separated by "\n".
  randomart: string;
  // Other key types already known for this host.
  known_key_types: string[];
}

// The question was answered, timed out, or its connect gave up: the page stops showing it.
export interface HostKeyQuestionEnded {
  question_id: string;
}

// A run's hosts that changed since its last event (every host in its first), at most five times a second.
export interface WorkerRunEvent {
  runId: string;
  hosts: WorkerHost[];
  summary: WorkerSummary;
  finished: boolean;
}

// A scheduled minute of a job passed without a run: its last run still went, or the app was not running.
export interface WorkerJobMissed {
  jobId: string;
  name: string;
  at: number;
}

export interface WindowResized {
  width: number;
  height: number;
  maximized: boolean;
}

// The machine came back from suspend, or the network is there again: dropped sessions retry at once.
export interface SystemWoke {
  reason: "resume" | "network";
}

// Records a sync took in from another machine (in the background too) or a restore from history brought
// back: the kinds that changed (synced table names: "servers", "folders", "vault_notes",
// "profile_preferences"...), so what shows them reloads.
export interface ProfileSyncMerged {
  kinds: string[];
}

// A terminal's ZMODEM transfer (a remote `sz` or `rz`), from "started" to one of "done", "cancelled", "failed".
// "save" and "choose" ask the page where the file goes or which file to send (ssh_zmodem_answer).
export type ZmodemEvent = { direction: "download" | "upload" } & (
  | { state: "started" | "choose" | "cancelled" }
  | { state: "save"; name: string }
  | { state: "progress"; name: string; done: number; total: number | null }
  | { state: "done"; name: string; paths: string[] }
  | { state: "failed"; error: string }
);

export interface EventMap {
  // Per-session streams; the name carries the session id.
  [sshOutput: `ssh-output-${string}`]: Bytes;
  [sshStatus: `ssh-status-${string}`]: "disconnected";
  [sshExit: `ssh-exit-${string}`]: SshExit;
  [sshZmodem: `ssh-zmodem-${string}`]: ZmodemEvent;
  [localShellOutput: `local-shell-output-${string}`]: string;
  [consoleOutput: `console-output-${string}`]: Bytes;
  [consoleEnded: `console-ended-${string}`]: ConsoleEnded;
  "ssh-auth-prompt": SshAuthPrompt;
  "ssh-auth-prompt-ended": SshAuthPromptEnded;
  "ssh-host-key-question": HostKeyQuestion;
  "ssh-host-key-question-ended": HostKeyQuestionEnded;
  "transfer-progress": TransferProgress;
  "transfer-complete": TransferComplete;
  // A queue entry as it is now (while it runs, at most four times a second).
  "transfer-queue-changed": TransferQueueEntry;
  "transfer-queue-removed": { ids: string[] };
  // Files and folders dropped on the window from the desktop, where they landed (CSS pixels in the view).
  "desktop-drop": DesktopDrop;
  // How far a folder comparison has read each side.
  "folder-compare-progress": FolderCompareProgress;
  "external-file-opened": ExternalFileOpened;
  "external-file-changed": ExternalFileEvent;
  "external-file-synced": ExternalFileEvent;
  "external-file-sync-error": ExternalFileSyncError;
  "worker-run": WorkerRunEvent;
  "worker-job-missed": WorkerJobMissed;
  "profile-sync-merged": ProfileSyncMerged;
  // Sent by the desktop host itself.
  "window-resized": WindowResized;
  "system-woke": SystemWoke;
  // Another start of the program handed this window an ssh:// address: take it with take_launch_target.
  "launch-target": Record<string, never>;
  // The window manager asked to close while the page guards closing.
  "window-close-requested": Record<string, never>;
}

export type EventName = keyof EventMap;

// The names a session's streams travel under.
export const sessionEvents = {
  sshOutput: (sessionId: string) => `ssh-output-${sessionId}` as const,
  sshStatus: (sessionId: string) => `ssh-status-${sessionId}` as const,
  sshExit: (sessionId: string) => `ssh-exit-${sessionId}` as const,
  sshZmodem: (sessionId: string) => `ssh-zmodem-${sessionId}` as const,
  localShellOutput: (sessionId: string) => `local-shell-output-${sessionId}` as const,
  consoleOutput: (sessionId: string) => `console-output-${sessionId}` as const,
  consoleEnded: (sessionId: string) => `console-ended-${sessionId}` as const,
};
