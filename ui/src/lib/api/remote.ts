// Remote sessions: SSH terminals, SFTP and FTP files, port forwards, insights, and transfer progress.
import { invoke, listen, type EventHandler } from "../bridge";
import type {
  Bytes,
  FolderSyncRequest,
  PortForwardInput,
  SessionLogSettings,
  TransferEndpoint,
  TransferQueueEntry,
  TransferQueueSettings,
  UnsavedHost,
} from "../contract/records";

type QueueOrigin = "queue" | "drop" | "sync" | "job";
import {
  sessionEvents,
  type DesktopDrop,
  type FolderCompareProgress,
  type SshAuthPrompt,
  type SshAuthPromptEnded,
  type SshExit,
  type TransferComplete,
  type TransferProgress,
  type ZmodemEvent,
} from "../contract/events";

export const ssh = {
  // Answers the new session id.
  // With a `directory`, the terminal's shell starts there instead of at home.
  // `continueLogOf`: the session a reconnect replaces, whose log goes on in the same file.
  // `logged` false: a session that is no terminal (a file pane, insights), which is never logged.
  connect: (serverId: string, directory: string | null = null, continueLogOf: string | null = null, logged = true) =>
    invoke("ssh_connect", {
      serverId,
      directory,
      ...(continueLogOf ? { continueLogOf } : {}),
      ...(logged ? {} : { logged }),
    }),
  quickConnect: (target: UnsavedHost, directory: string | null = null, continueLogOf: string | null = null) =>
    invoke("ssh_quick_connect", {
      ...target,
      ...(directory === null ? {} : { directory }),
      ...(continueLogOf ? { continueLogOf } : {}),
    }),
  logPath: (sessionId: string) => invoke("ssh_session_log_path", { sessionId }),
  logSettings: (serverId: string | null) => invoke("get_session_log_settings", { serverId }),
  saveLogSettings: (serverId: string | null, settings: SessionLogSettings | null) =>
    invoke("save_session_log_settings", { serverId, settings }),
  // An SSH terminal's or a local shell's log, opened in the external editor.
  openLog: (sessionId: string) => invoke("open_session_log", { sessionId }),
  // Opens the server's key file with this passphrase and keeps it until logout; `remember` also stores it
  // (sealed) in the profile.
  keyPassphrase: (serverId: string, passphrase: string, remember: boolean) =>
    invoke("ssh_key_passphrase", { serverId, passphrase, remember }),
  onAuthPrompt: (handler: EventHandler<SshAuthPrompt>) => listen("ssh-auth-prompt", handler),
  answerAuthPrompt: (promptId: string, answers: string[] | null, remember = false) =>
    invoke("ssh_auth_answer", { promptId, answers, remember }),
  onAuthPromptEnded: (handler: EventHandler<SshAuthPromptEnded>) => listen("ssh-auth-prompt-ended", handler),
  sendInput: (sessionId: string, data: Bytes) => invoke("ssh_send_input", { sessionId, data }),
  resize: (sessionId: string, cols: number, rows: number) => invoke("ssh_resize_terminal", { sessionId, cols, rows }),
  setVisible: (sessionId: string, visible: boolean) => invoke("ssh_terminal_visible", { sessionId, visible }),
  disconnect: (sessionId: string) => invoke("ssh_disconnect", { sessionId }),
  onOutput: (sessionId: string, handler: EventHandler<Uint8Array>) =>
    listen(sessionEvents.sshOutput(sessionId), handler, { bytes: "typed" }),
  onStatus: (sessionId: string, handler: EventHandler<"disconnected">) =>
    listen(sessionEvents.sshStatus(sessionId), handler),
  // Comes just before "disconnected" when the shell ended itself (an exit the user typed, say).
  onExit: (sessionId: string, handler: EventHandler<SshExit>) => listen(sessionEvents.sshExit(sessionId), handler),
  // The connection itself ended. A shell that ended by itself (its exit said first: a server whose forced
  // command runs no shell, say) leaves the connection up for the file panes and insights using it.
  onConnectionLost: (sessionId: string, handler: () => void) => {
    let exited = false;
    const unlisten = [
      listen(sessionEvents.sshExit(sessionId), () => {
        exited = true;
      }),
      listen(sessionEvents.sshStatus(sessionId), () => {
        if (!exited) handler();
      }),
    ];
    return () => unlisten.forEach((stop) => stop());
  },
  // A remote `sz`/`rz` in the terminal: its questions, progress and end.
  onZmodem: (sessionId: string, handler: EventHandler<ZmodemEvent>) =>
    listen(sessionEvents.sshZmodem(sessionId), handler),
  answerZmodem: (sessionId: string, path: string | null) => invoke("ssh_zmodem_answer", { sessionId, path }),
  cancelZmodem: (sessionId: string) => invoke("ssh_zmodem_cancel", { sessionId }),
};

export const sftp = {
  list: (sessionId: string, path: string) => invoke("sftp_list_directory", { sessionId, path }),
  mode: (sessionId: string) => invoke("remote_files_mode", { sessionId }),
  // Single-file transfers report progress under their transfer id.
  download: (sessionId: string, remotePath: string, localPath: string, transferId: string, resume = false) =>
    invoke("sftp_download_file", { sessionId, remotePath, localPath, transferId, resume }),
  upload: (sessionId: string, localPath: string, remotePath: string, transferId: string, resume = false) =>
    invoke("sftp_upload_file", { sessionId, localPath, remotePath, transferId, resume }),
  // With a transfer id, the folder transfer reports progress and can be cancelled like a file's.
  downloadDir: (sessionId: string, remoteDir: string, localDir: string, transferId?: string) =>
    invoke("sftp_download_dir", { sessionId, remoteDir, localDir, transferId }),
  uploadDir: (sessionId: string, localDir: string, remoteDir: string, transferId?: string) =>
    invoke("sftp_upload_dir", { sessionId, localDir, remoteDir, transferId }),
  createFolder: (sessionId: string, path: string) => invoke("sftp_create_folder", { sessionId, path }),
  remove: (sessionId: string, path: string, isDirectory: boolean) =>
    invoke("sftp_delete", { sessionId, path, isDirectory }),
  // A folder with everything in it; answers how many entries were inside (dryRun: counts, deletes nothing).
  removeTree: (sessionId: string, path: string, dryRun = false) =>
    invoke("sftp_delete", { sessionId, path, isDirectory: true, recursive: true, dryRun }),
  rename: (sessionId: string, oldPath: string, newPath: string) =>
    invoke("sftp_rename", { sessionId, oldPath, newPath }),
  // With a readId, transfers.cancel(readId) ends a read that waits on the server.
  readText: (sessionId: string, path: string, readId?: string) =>
    invoke("read_remote_file", { sessionId, path, readId }),
  writeText: (sessionId: string, path: string, content: string) =>
    invoke("write_remote_file", { sessionId, path, content }),
};

export const ftp = {
  // The session id is the caller's choice, used by every later call.
  connect: (sessionId: string, serverId: string) => invoke("ftp_connect", { sessionId, serverId }),
  disconnect: (sessionId: string) => invoke("ftp_disconnect", { sessionId }),
  list: (sessionId: string, path: string) => invoke("ftp_list_directory", { sessionId, path }),
  download: (sessionId: string, remotePath: string) => invoke("ftp_download_file", { sessionId, remotePath }),
  upload: (sessionId: string, remotePath: string, content: Bytes) =>
    invoke("ftp_upload_file", { sessionId, remotePath, content }),
  removeFile: (sessionId: string, path: string) => invoke("ftp_delete_file", { sessionId, path }),
  removeDirectory: (sessionId: string, path: string) => invoke("ftp_delete_directory", { sessionId, path }),
  removeTree: (sessionId: string, path: string, dryRun = false) =>
    invoke("ftp_delete_directory", { sessionId, path, recursive: true, dryRun }),
  createDirectory: (sessionId: string, path: string) => invoke("ftp_create_directory", { sessionId, path }),
  rename: (sessionId: string, from: string, to: string) => invoke("ftp_rename", { sessionId, from, to }),
  // Transfers stream in the core from file to socket, reporting progress under their transfer id.
  downloadToFile: (sessionId: string, remotePath: string, localPath: string, transferId: string, resume = false) =>
    invoke("ftp_download_to_file", { sessionId, remotePath, localPath, transferId, resume }),
  uploadFromFile: (sessionId: string, localPath: string, remotePath: string, transferId: string, resume = false) =>
    invoke("ftp_upload_from_file", { sessionId, localPath, remotePath, transferId, resume }),
  downloadDir: (sessionId: string, remoteDir: string, localDir: string, transferId?: string) =>
    invoke("ftp_download_dir", { sessionId, remoteDir, localDir, transferId }),
  uploadDir: (sessionId: string, localDir: string, remoteDir: string, transferId?: string) =>
    invoke("ftp_upload_dir", { sessionId, localDir, remoteDir, transferId }),
};

export const portForwards = {
  list: (serverId: string) => invoke("port_forward_list", { serverId }),
  create: (sessionId: string, serverId: string, input: PortForwardInput) =>
    invoke("port_forward_create", { sessionId, serverId, input }),
  update: (serverId: string, forwardId: string, input: PortForwardInput) =>
    invoke("port_forward_update", { serverId, forwardId, input }),
  start: (serverId: string, forwardId: string, sessionId: string) =>
    invoke("port_forward_start", { forwardId, serverId, sessionId }),
  stop: (serverId: string, forwardId: string) => invoke("port_forward_stop", { serverId, forwardId }),
  followSession: (serverId: string, sessionId: string) =>
    invoke("port_forward_follow_session", { serverId, sessionId }),
  remove: (serverId: string, forwardId: string) => invoke("port_forward_delete", { serverId, forwardId }),
};

export const insights = {
  osSupport: (sessionId: string) => invoke("insights_check_os_support", { sessionId }),
  systemInfo: (sessionId: string) => invoke("insights_get_system_info", { sessionId }),
  currentMetrics: (sessionId: string) => invoke("insights_get_current_metrics", { sessionId }),
  services: (sessionId: string) => invoke("insights_list_services", { sessionId }),
  serviceAction: (sessionId: string, action: string, serviceName: string) =>
    invoke("insights_execute_service_action", { sessionId, action, serviceName }),
  networkConnections: (sessionId: string) => invoke("insights_list_network_connections", { sessionId }),
  statusSample: (sessionId: string) => invoke("insights_get_status_sample", { sessionId }),
};

export const transfers = {
  // True when a running transfer of that id was found and told to stop; the transfer's own call then
  // rejects with "Transfer cancelled" and its "transfer-complete" says "cancelled".
  cancel: (transferId: string) => invoke("cancel_transfer", { transferId }),
};

// The profile's transfer queue: what runs, waits, is paused, and the history.
export const transferQueue = {
  list: () => invoke("transfer_queue_list", {}),
  add: (source: TransferEndpoint, destination: TransferEndpoint, folder = false, origin: QueueOrigin = "queue") =>
    invoke("transfer_queue_add", { source, destination, folder, origin }),
  pause: (id: string) => invoke("transfer_queue_pause", { id }),
  resume: (id: string) => invoke("transfer_queue_resume", { id }),
  retry: (id: string) => invoke("transfer_queue_retry", { id }),
  cancel: (id: string) => invoke("transfer_queue_cancel", { id }),
  clear: () => invoke("transfer_queue_clear", {}),
  saveSettings: (settings: TransferQueueSettings) => invoke("transfer_queue_save_settings", { settings }),
  onChanged: (handler: EventHandler<TransferQueueEntry>) => listen("transfer-queue-changed", handler),
  onRemoved: (handler: EventHandler<{ ids: string[] }>) => listen("transfer-queue-removed", handler),
  // The window took a drop from the desktop; the page says where it goes.
  onDesktopDrop: (handler: EventHandler<DesktopDrop>) => listen("desktop-drop", handler),
};

export const folderSync = {
  compare: (compareId: string, request: FolderSyncRequest) => invoke("folder_compare", { compareId, ...request }),
  run: (compareId: string, transferId: string) => invoke("folder_sync_run", { compareId, transferId }),
  runPair: (pairId: string, transferId: string) => invoke("folder_sync_pair_run", { pairId, transferId }),
  onProgress: (handler: EventHandler<FolderCompareProgress>) => listen("folder-compare-progress", handler),
};

export const transferEvents = {
  onProgress: (handler: EventHandler<TransferProgress>) => listen("transfer-progress", handler),
  onComplete: (handler: EventHandler<TransferComplete>) => listen("transfer-complete", handler),
};
