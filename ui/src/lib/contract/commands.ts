// Every command of the core: its name, the arguments it reads and the answer it gives. `invoke` is typed by
// this map, and a test holds its names equal to the core's table.
import type * as R from "./records";

type None = Record<string, never>;
type Cmd<Args, Result> = { args: Args; result: Result };
type Session = { sessionId: string };
type ById = { id: string };
type ForwardRef = { serverId: string; forwardId: string };

// The five commands of one vault kind; projects are listed without a project id.
type VaultKindCommands<Name extends string, Plural extends string, Input, Item, ListArgs> = {
  [K in `create_vault_${Name}`]: Cmd<{ input: Input }, Item>;
} & { [K in `update_vault_${Name}`]: Cmd<{ id: string; input: Input }, Item> } & {
  [K in `list_vault_${Plural}`]: Cmd<ListArgs, Item[]>;
} & { [K in `get_vault_${Name}`]: Cmd<ById, Item> } & { [K in `delete_vault_${Name}`]: Cmd<ById, null> };

type ByProject = { projectId: string };
// What opening an archive does with a file whose path is taken in the destination.
export type ConflictChoice = "overwrite" | "skip" | "rename";

interface CoreCommands {
  // Profiles and the master password
  check_setup_needed: Cmd<None, boolean>;
  check_legacy_db_exists: Cmd<None, boolean>;
  get_profiles: Cmd<None, R.ProfileMetadata[]>;
  create_profile: Cmd<{ displayName: string; password?: string | null; migrateLegacy: boolean }, R.ProfileMetadata>;
  load_profile: Cmd<ById, null>;
  delete_profile: Cmd<ById, null>;
  authenticate: Cmd<{ password: string }, boolean>;
  logout: Cmd<None, null>;
  reset_database: Cmd<None, null>;

  // Servers and folders
  create_server: Cmd<{ server: R.ServerInput }, R.Server>;
  list_servers: Cmd<None, R.Server[]>;
  get_server: Cmd<ById, R.Server>;
  update_server: Cmd<{ id: string; server: R.ServerInput }, R.Server>;
  // One login method for several servers, all or none; stored credentials stay.
  set_servers_login: Cmd<{ serverIds: string[]; authType: R.AuthType; keyPath?: string | null }, R.Server[]>;
  delete_server: Cmd<ById, null>;
  get_server_credentials: Cmd<{ serverId: string }, R.ServerCredentials>;
  create_folder: Cmd<{ name: string; parentId?: string | null }, R.Folder>;
  list_folders: Cmd<None, R.Folder[]>;
  get_folder: Cmd<ById, R.Folder>;
  rename_folder: Cmd<{ id: string; newName: string }, null>;
  // A folder's colour, label and terminal scheme; its servers without their own take them.
  set_folder_marks: Cmd<
    { id: string; color?: string | null; label?: string | null; terminalScheme?: string | null },
    null
  >;
  move_folder: Cmd<{ id: string; newParentId?: string | null }, null>;
  delete_folder: Cmd<{ id: string; moveServersTo?: string | null }, null>;
  move_server_to_folder: Cmd<{ serverId: string; folderId?: string | null }, null>;
  get_servers_in_folder: Cmd<{ folderId?: string | null; recursive: boolean }, string[]>;

  // Backups and exchange
  export_servers: Cmd<{ serverIds: string[] }, string>;
  import_servers: Cmd<{ jsonData: string; targetFolderId?: string | null }, R.Server[]>;
  export_full_backup: Cmd<{ destination?: string | null }, string>;
  full_backup_conflicts: Cmd<{ folderPath: string }, R.BackupConflict[]>;
  import_full_backup: Cmd<
    { folderPath: string; conflictChoices?: Record<string, R.BackupConflictChoice> | null },
    string
  >;
  export_servers_backup: Cmd<None, R.BackupFile>;
  import_servers_backup: Cmd<{ backupData: R.BackupFile }, R.ImportResult>;

  // SSH terminals
  // `continueLogOf`: the session this one replaces (a reconnect); its log file goes on.
  // `logged` false: a session for a file pane or insights, never logged whatever the settings say.
  ssh_connect: Cmd<
    { serverId: string; directory?: string | null; continueLogOf?: string | null; logged?: boolean },
    string
  >;
  // A host the inventory does not hold: a key file when named, else the password when given, else the agent.
  // `directory`: the folder a reconnecting terminal starts in; `continueLogOf` as for ssh_connect.
  ssh_quick_connect: Cmd<R.UnsavedHost & { directory?: string; continueLogOf?: string | null }, string>;
  // The file the session is logged to, null when it is not logged.
  ssh_session_log_path: Cmd<Session, string | null>;
  // A server's own session log settings; without a server id the default for all.
  get_session_log_settings: Cmd<{ serverId?: string | null }, R.SessionLogSettings | null>;
  // Null removes a server's own settings (the default applies again).
  save_session_log_settings: Cmd<{ serverId?: string | null; settings: R.SessionLogSettings | null }, null>;
  ssh_key_passphrase: Cmd<{ serverId: string; passphrase: string; remember?: boolean }, null>;
  // The answers to an "ssh-auth-prompt", in its prompts' order; null declines it. remember (where the prompt
  // offers it) saves the password given once the login goes through.
  ssh_auth_answer: Cmd<{ promptId: string; answers: string[] | null; remember?: boolean }, null>;
  // The answer to an "ssh-host-key-question": trust records the key and lets the connect go on.
  ssh_host_key_answer: Cmd<{ questionId: string; trust: boolean }, null>;
  ssh_config_hosts: Cmd<{ path?: string | null }, R.SshConfigHosts>;
  ssh_config_import: Cmd<{ path?: string | null; aliases: string[]; folderId?: string | null }, R.SshConfigImport>;
  ssh_default_key_file: Cmd<None, string | null>;
  // Another tool's sessions file (or folder of them): what it holds, then its import into the tool's folder.
  tool_import_hosts: Cmd<{ path: string }, R.ToolImportHosts>;
  tool_import: Cmd<{ path: string }, R.ToolImport>;
  ssh_send_input: Cmd<Session & { data: R.Bytes }, null>;
  ssh_resize_terminal: Cmd<Session & { cols: number; rows: number }, null>;
  // A hidden terminal's output stays in the core; shown again, its output starts with a replay of its state.
  ssh_terminal_visible: Cmd<Session & { visible: boolean }, null>;
  // A terminal's ZMODEM transfer ("ssh-zmodem-{id}"): the answer to its "save" or "choose" question (an absolute
  // path; null declines, which cancels it), and its cancel.
  ssh_zmodem_answer: Cmd<Session & { path: string | null }, null>;
  ssh_zmodem_cancel: Cmd<Session, null>;
  ssh_disconnect: Cmd<Session, null>;

  // Console terminals: telnet connections and serial lines. Output comes as "console-output-{id}"; a line that
  // ends by itself says why in "console-ended-{id}".
  // A saved telnet server's terminal; its login is the server's own, typed in the terminal.
  telnet_connect: Cmd<{ serverId: string; logged?: boolean }, string>;
  // The serial devices present now (ask again to see one plugged in since).
  serial_list_devices: Cmd<None, R.SerialDevice[]>;
  // A terminal on a serial line; logged as the settings saved for "serial" say, else the default.
  serial_connect: Cmd<{ settings: R.SerialSettings; logged?: boolean }, string>;
  // A terminal on a saved serial line, logged as its server's log settings say.
  serial_connect_server: Cmd<{ serverId: string; logged?: boolean }, string>;
  console_send_input: Cmd<Session & { data: R.Bytes }, null>;
  console_resize_terminal: Cmd<Session & { cols: number; rows: number }, null>;
  console_terminal_visible: Cmd<Session & { visible: boolean }, null>;
  // A break condition on a serial line; a telnet connection has none and refuses it.
  console_send_break: Cmd<Session, null>;
  console_session_log_path: Cmd<Session, string | null>;
  console_disconnect: Cmd<Session, null>;

  // SFTP
  sftp_list_directory: Cmd<Session & { path: string }, R.FileEntry[]>;
  // How the session's files are reached: "scp" when the server refuses SFTP (every sftp_* command then runs
  // over SCP and commands on exec channels).
  remote_files_mode: Cmd<Session, "sftp" | "scp">;

  // Folder compare and synchronisation. The comparison keeps its plan under `compareId` (cancel_transfer with
  // that id stops the scan); folder_sync_run carries out exactly that plan once, as transfer `transferId`.
  folder_compare: Cmd<R.FolderSyncRequest & { compareId: string }, R.FolderCompareResult>;
  folder_sync_run: Cmd<{ compareId: string; transferId: string }, R.SyncOutcome>;
  // A saved pair compared and synchronised in one action.
  folder_sync_pair_run: Cmd<{ pairId: string; transferId: string }, R.FolderCompareResult & { outcome: R.SyncOutcome }>;
  // `resume`: a download continues from "<localPath>.k5part", an upload from a shorter remote file's end.
  sftp_download_file: Cmd<
    Session & { remotePath: string; localPath: string; transferId: string; resume?: boolean },
    null
  >;
  sftp_upload_file: Cmd<
    Session & { localPath: string; remotePath: string; transferId: string; resume?: boolean },
    null
  >;
  // With a transfer id, a folder transfer reports progress over the whole tree and can be cancelled.
  sftp_upload_dir: Cmd<Session & { localDir: string; remoteDir: string; transferId?: string }, R.FolderTransfer>;
  sftp_download_dir: Cmd<Session & { remoteDir: string; localDir: string; transferId?: string }, R.FolderTransfer>;
  sftp_create_folder: Cmd<Session & { path: string }, null>;
  // recursive: the folder with everything in it; answers how many entries were inside (dryRun: only counts).
  sftp_delete: Cmd<
    Session & { path: string; isDirectory: boolean; recursive?: boolean; dryRun?: boolean },
    number | null
  >;
  sftp_rename: Cmd<Session & { oldPath: string; newPath: string }, null>;
  read_remote_file: Cmd<Session & { path: string; readId?: string }, string>;
  write_remote_file: Cmd<Session & { path: string; content: string }, null>;

  // Transfers (SFTP and FTP): true when a running transfer of that id was told to stop.
  cancel_transfer: Cmd<{ transferId: string }, boolean>;

  // The transfer queue: every transfer of the profile. `transfer_queue_add` answers the new entry's id; the
  // actions on one entry answer whether they applied to its state.
  transfer_queue_list: Cmd<None, R.TransferQueue>;
  transfer_queue_add: Cmd<
    {
      source: R.TransferEndpoint;
      destination: R.TransferEndpoint;
      folder?: boolean;
      origin?: "queue" | "drop" | "sync" | "job";
    },
    string
  >;
  transfer_queue_pause: Cmd<ById, boolean>;
  transfer_queue_resume: Cmd<ById, boolean>;
  transfer_queue_retry: Cmd<ById, boolean>;
  transfer_queue_cancel: Cmd<ById, boolean>;
  // Takes done, failed and cancelled entries away; answers how many.
  transfer_queue_clear: Cmd<None, number>;
  transfer_queue_save_settings: Cmd<{ settings: R.TransferQueueSettings }, R.TransferQueueSettings>;

  // FTP (the session id is the caller's choice)
  ftp_connect: Cmd<Session & { serverId: string }, null>;
  ftp_disconnect: Cmd<Session, null>;
  ftp_list_directory: Cmd<Session & { path: string }, R.FtpFile[]>;
  ftp_download_file: Cmd<Session & { remotePath: string }, R.Bytes>;
  ftp_upload_file: Cmd<Session & { remotePath: string; content: R.Bytes }, null>;
  ftp_delete_file: Cmd<Session & { path: string }, null>;
  ftp_delete_directory: Cmd<Session & { path: string; recursive?: boolean; dryRun?: boolean }, number | null>;
  ftp_create_directory: Cmd<Session & { path: string }, null>;
  ftp_rename: Cmd<Session & { from: string; to: string }, null>;
  // Streamed in the core, reporting under transferId (optional for folders)
  ftp_download_to_file: Cmd<
    Session & { remotePath: string; localPath: string; transferId: string; resume?: boolean },
    null
  >;
  ftp_upload_from_file: Cmd<
    Session & { localPath: string; remotePath: string; transferId: string; resume?: boolean },
    null
  >;
  ftp_download_dir: Cmd<Session & { remoteDir: string; localDir: string; transferId?: string }, R.FolderTransfer>;
  ftp_upload_dir: Cmd<Session & { localDir: string; remoteDir: string; transferId?: string }, R.FolderTransfer>;

  // Port forwards (sessionId on create is required, though unused)
  port_forward_list: Cmd<{ serverId: string }, R.PortForward[]>;
  port_forward_create: Cmd<Session & { serverId: string; input: R.PortForwardInput }, R.PortForward>;
  port_forward_update: Cmd<ForwardRef & { input: R.PortForwardInput }, null>;
  port_forward_start: Cmd<ForwardRef & Session, null>;
  // The server's running forwards whose session has ended move to this one; answers those moved.
  port_forward_follow_session: Cmd<Session & { serverId: string }, R.PortForward[]>;
  port_forward_stop: Cmd<ForwardRef, null>;
  port_forward_delete: Cmd<ForwardRef, null>;

  // Insights
  insights_check_os_support: Cmd<Session, R.OsType>;
  insights_get_system_info: Cmd<Session, R.SystemInfo>;
  insights_get_current_metrics: Cmd<Session, R.CurrentMetrics>;
  insights_list_services: Cmd<Session, R.Service[]>;
  insights_execute_service_action: Cmd<Session & { action: string; serviceName: string }, null>;
  insights_list_network_connections: Cmd<Session, R.NetworkConnection[]>;
  // One reading for a terminal's status strip; fails with "Status unavailable: {reason}" on a host that cannot answer.
  insights_get_status_sample: Cmd<Session, R.StatusSample>;

  // Local files and shells (local shell input is text, SSH input is bytes)
  get_local_directory: Cmd<{ path: string }, R.FileEntry[]>;
  get_home_directory: Cmd<None, string>;
  read_local_file_bytes: Cmd<{ path: string }, R.Bytes>;
  write_local_file: Cmd<{ path: string; content: R.Bytes }, null>;
  create_local_folder: Cmd<{ path: string }, null>;
  rename_local_file: Cmd<{ oldPath: string; newPath: string }, null>;
  delete_local_file: Cmd<{ path: string }, null>;
  delete_local_files: Cmd<{ paths: string[] }, null>;
  local_shell_start: Cmd<{ directory?: string | null }, string>;
  // A shell of the logged-in user, logged by the settings saved for "local" (else the default).
  local_shell_start_logged: Cmd<{ directory?: string | null }, string>;
  local_shell_log_path: Cmd<Session, string | null>;
  // Opens an SSH terminal's or local shell's current log in the external editor; answers its path.
  open_session_log: Cmd<Session, string>;
  local_shell_directory: Cmd<Session, string>;
  local_shell_input: Cmd<Session & { data: string }, null>;
  local_shell_resize: Cmd<Session & { cols: number; rows: number }, null>;
  local_shell_visible: Cmd<Session & { visible: boolean }, null>;
  local_shell_stop: Cmd<Session, null>;

  // External editor
  open_in_external_editor: Cmd<Session & { remotePath: string; workspaceId: string }, string>;
  sync_external_file: Cmd<{ fileId: string }, null>;
  close_external_file: Cmd<{ fileId: string; cleanup: boolean }, null>;
  get_external_file: Cmd<{ fileId: string }, R.ExternalEditorFile | null>;
  list_external_files: Cmd<{ workspaceId: string }, R.ExternalEditorFile[]>;
  get_unsaved_external_files: Cmd<None, R.ExternalEditorFile[]>;
  check_editor_installed: Cmd<{ editorType: string }, boolean>;
  get_editor_preferences: Cmd<None, R.EditorPreferences>;
  save_editor_preferences: Cmd<{ preferences: R.EditorPreferences }, null>;
  cleanup_old_temp_files: Cmd<None, number>;
  cleanup_all_temp_files: Cmd<None, number>;

  // Tools
  password_generate: Cmd<{ options: R.PasswordOptions }, R.GeneratedPassword>;
  ssh_keygen_generate: Cmd<{ options: R.SshKeyGenOptions }, R.SshKeyPair>;
  open_url: Cmd<{ url: string }, null>;

  // Archives
  encrypt_command: Cmd<{ paths: string[]; output?: string | null }, string>;
  decrypt_command: Cmd<
    {
      container: string;
      output?: string | null;
      recoveryKey: string;
      conflicts?: Record<string, ConflictChoice> | null;
    },
    null
  >;
  decrypt_conflicts: Cmd<{ container: string; output?: string | null; recoveryKey: string }, string[]>;

  // Vault
  verify_master_password: Cmd<{ password: string }, boolean>;

  // Worker-K5: runs on many servers
  worker_resolve_targets: Cmd<{ targets: R.WorkerTargets }, R.WorkerTarget[]>;
  worker_run_start: Cmd<
    { request: R.WorkerRunRequest; sudoPassword?: string | null; label?: string | null },
    R.WorkerRun
  >;
  worker_run_again: Cmd<{ runId: string; sudoPassword?: string | null }, R.WorkerRun>;
  worker_run_status: Cmd<{ runId: string }, R.WorkerRun>;
  worker_run_output: Cmd<{ runId: string; index: number }, R.WorkerHostOutput>;
  worker_run_cancel: Cmd<{ runId: string }, null>;
  worker_job_list: Cmd<None, R.WorkerJob[]>;
  worker_job_save: Cmd<
    { id?: string | null; name: string; request: R.WorkerRunRequest; schedule?: string | null },
    R.WorkerJob
  >;
  worker_job_delete: Cmd<ById, null>;
  worker_job_run: Cmd<{ id: string; sudoPassword?: string | null }, R.WorkerRun>;
  // Turns a job's schedule off (kept) or on again.
  worker_job_enable: Cmd<{ id: string; enabled: boolean }, R.WorkerJob>;
  worker_history_list: Cmd<{ query?: string | null }, R.WorkerHistoryEntry[]>;
  worker_history_get: Cmd<ById, R.WorkerHistoryRun>;
  // The document's text: JSON (the run whole) or CSV (a line per host).
  worker_history_export: Cmd<{ id: string; format: "json" | "csv" }, string>;
  worker_history_delete: Cmd<ById, null>;
  // Sets the history's size when `mib` is given; answers it.
  worker_history_limit: Cmd<{ mib?: number | null }, number>;
  // End-to-end encrypted sync of the profile; a record is named by its kind (its table) and id.
  sync_status: Cmd<None, R.ProfileSyncStatus>;
  sync_test_connection: Cmd<{ backend: R.SyncBackendInput }, null>;
  sync_enable: Cmd<{ backend: R.SyncBackendInput }, { key: string }>;
  sync_join: Cmd<{ backend: R.SyncBackendInput; key: string }, null>;
  sync_disable: Cmd<None, null>;
  sync_now: Cmd<None, R.ProfileSyncOutcome>;
  sync_history: Cmd<{ kind: string; id: string }, R.ProfileSyncVersion[]>;
  sync_restore_version: Cmd<{ kind: string; id: string; index: number }, null>;
  // The records of a kind that sync keeps, deleted ones too, by name.
  sync_records: Cmd<{ kind: string }, R.ProfileSyncRecord[]>;
  // The page's preferences kept in the profile (they sync): {name: JSON value}; a null value removes one.
  get_profile_preferences: Cmd<None, Record<string, unknown>>;
  save_profile_preferences: Cmd<{ values: Record<string, unknown> }, null>;
  // Commands typed in saved servers' terminals (kept only while turned on), newest first.
  get_command_history_settings: Cmd<None, R.CommandHistorySettings>;
  save_command_history_settings: Cmd<{ enabled: boolean; perServer?: number | null }, R.CommandHistorySettings>;
  // Empty while the history is off.
  command_history_list: Cmd<{ serverId: string }, string[]>;
  // False, keeping nothing, while the history is off.
  command_history_add: Cmd<{ serverId: string; command: string }, boolean>;
  // Every server's history when no server is named.
  command_history_clear: Cmd<{ serverId?: string | null }, null>;
}

export type CommandMap = CoreCommands &
  VaultKindCommands<"project", "projects", R.VaultProjectInput, R.VaultProject, None> &
  VaultKindCommands<"note", "notes", R.VaultNoteInput, R.VaultNote, ByProject> &
  VaultKindCommands<"credential", "credentials", R.VaultCredentialInput, R.VaultCredential, ByProject> &
  VaultKindCommands<"ssh_record", "ssh_records", R.VaultSshRecordInput, R.VaultSshRecord, ByProject> &
  VaultKindCommands<"api_key", "api_keys", R.VaultApiKeyInput, R.VaultApiKey, ByProject> &
  VaultKindCommands<"command", "commands", R.VaultCommandInput, R.VaultCommand, ByProject> &
  VaultKindCommands<"snippet", "snippets", R.SnippetInput, R.Snippet, None> &
  VaultKindCommands<"layout", "layouts", R.SavedLayoutInput, R.SavedLayout, None> &
  VaultKindCommands<"sync_pair", "sync_pairs", R.SyncPairInput, R.SyncPair, None>;

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K]["args"];
export type CommandResult<K extends CommandName> = CommandMap[K]["result"];

// The names at run time. Typed as a record over every name, so the compiler refuses a missing or an extra one.
const names: Record<CommandName, true> = {
  check_setup_needed: true,
  check_legacy_db_exists: true,
  get_profiles: true,
  create_profile: true,
  load_profile: true,
  delete_profile: true,
  authenticate: true,
  logout: true,
  reset_database: true,
  create_server: true,
  list_servers: true,
  get_server: true,
  update_server: true,
  set_servers_login: true,
  delete_server: true,
  get_server_credentials: true,
  create_folder: true,
  list_folders: true,
  get_folder: true,
  rename_folder: true,
  set_folder_marks: true,
  move_folder: true,
  delete_folder: true,
  move_server_to_folder: true,
  get_servers_in_folder: true,
  export_servers: true,
  import_servers: true,
  export_full_backup: true,
  import_full_backup: true,
  full_backup_conflicts: true,
  export_servers_backup: true,
  import_servers_backup: true,
  ssh_connect: true,
  ssh_quick_connect: true,
  ssh_session_log_path: true,
  get_session_log_settings: true,
  save_session_log_settings: true,
  ssh_send_input: true,
  ssh_resize_terminal: true,
  ssh_terminal_visible: true,
  ssh_zmodem_answer: true,
  ssh_zmodem_cancel: true,
  ssh_disconnect: true,
  ssh_key_passphrase: true,
  ssh_auth_answer: true,
  ssh_host_key_answer: true,
  ssh_config_hosts: true,
  ssh_config_import: true,
  ssh_default_key_file: true,
  tool_import_hosts: true,
  tool_import: true,
  sftp_list_directory: true,
  remote_files_mode: true,
  sftp_download_file: true,
  sftp_upload_file: true,
  sftp_upload_dir: true,
  sftp_download_dir: true,
  sftp_create_folder: true,
  sftp_delete: true,
  sftp_rename: true,
  read_remote_file: true,
  write_remote_file: true,
  cancel_transfer: true,
  transfer_queue_list: true,
  transfer_queue_add: true,
  transfer_queue_pause: true,
  transfer_queue_resume: true,
  transfer_queue_retry: true,
  transfer_queue_cancel: true,
  transfer_queue_clear: true,
  transfer_queue_save_settings: true,
  ftp_connect: true,
  ftp_disconnect: true,
  ftp_list_directory: true,
  ftp_download_file: true,
  ftp_upload_file: true,
  ftp_delete_file: true,
  ftp_delete_directory: true,
  ftp_create_directory: true,
  ftp_rename: true,
  ftp_download_to_file: true,
  ftp_upload_from_file: true,
  ftp_download_dir: true,
  ftp_upload_dir: true,
  port_forward_list: true,
  port_forward_create: true,
  port_forward_update: true,
  port_forward_start: true,
  port_forward_follow_session: true,
  port_forward_stop: true,
  port_forward_delete: true,
  insights_check_os_support: true,
  insights_get_system_info: true,
  insights_get_current_metrics: true,
  insights_list_services: true,
  insights_execute_service_action: true,
  insights_list_network_connections: true,
  insights_get_status_sample: true,
  get_local_directory: true,
  get_home_directory: true,
  read_local_file_bytes: true,
  write_local_file: true,
  create_local_folder: true,
  rename_local_file: true,
  delete_local_file: true,
  delete_local_files: true,
  local_shell_start: true,
  local_shell_start_logged: true,
  local_shell_log_path: true,
  open_session_log: true,
  local_shell_input: true,
  local_shell_resize: true,
  local_shell_visible: true,
  local_shell_stop: true,
  local_shell_directory: true,
  open_in_external_editor: true,
  sync_external_file: true,
  close_external_file: true,
  get_external_file: true,
  list_external_files: true,
  get_unsaved_external_files: true,
  check_editor_installed: true,
  get_editor_preferences: true,
  save_editor_preferences: true,
  cleanup_old_temp_files: true,
  cleanup_all_temp_files: true,
  password_generate: true,
  ssh_keygen_generate: true,
  open_url: true,
  encrypt_command: true,
  decrypt_command: true,
  decrypt_conflicts: true,
  verify_master_password: true,
  create_vault_project: true,
  update_vault_project: true,
  list_vault_projects: true,
  get_vault_project: true,
  delete_vault_project: true,
  create_vault_note: true,
  update_vault_note: true,
  list_vault_notes: true,
  get_vault_note: true,
  delete_vault_note: true,
  create_vault_credential: true,
  update_vault_credential: true,
  list_vault_credentials: true,
  get_vault_credential: true,
  delete_vault_credential: true,
  create_vault_ssh_record: true,
  update_vault_ssh_record: true,
  list_vault_ssh_records: true,
  get_vault_ssh_record: true,
  delete_vault_ssh_record: true,
  create_vault_api_key: true,
  update_vault_api_key: true,
  list_vault_api_keys: true,
  get_vault_api_key: true,
  delete_vault_api_key: true,
  create_vault_command: true,
  update_vault_command: true,
  list_vault_commands: true,
  get_vault_command: true,
  delete_vault_command: true,
  create_vault_snippet: true,
  update_vault_snippet: true,
  list_vault_snippets: true,
  get_vault_snippet: true,
  delete_vault_snippet: true,
  create_vault_layout: true,
  update_vault_layout: true,
  list_vault_layouts: true,
  get_vault_layout: true,
  delete_vault_layout: true,
  worker_resolve_targets: true,
  worker_run_start: true,
  worker_run_again: true,
  worker_run_status: true,
  worker_run_output: true,
  worker_run_cancel: true,
  create_vault_sync_pair: true,
  update_vault_sync_pair: true,
  list_vault_sync_pairs: true,
  get_vault_sync_pair: true,
  delete_vault_sync_pair: true,
  folder_compare: true,
  folder_sync_run: true,
  folder_sync_pair_run: true,
  worker_job_list: true,
  worker_job_save: true,
  worker_job_delete: true,
  worker_job_run: true,
  worker_history_list: true,
  worker_history_get: true,
  worker_history_export: true,
  worker_history_delete: true,
  worker_history_limit: true,
  worker_job_enable: true,
  sync_status: true,
  sync_test_connection: true,
  sync_enable: true,
  sync_join: true,
  sync_disable: true,
  sync_now: true,
  sync_history: true,
  sync_restore_version: true,
  sync_records: true,
  get_profile_preferences: true,
  save_profile_preferences: true,
  telnet_connect: true,
  serial_list_devices: true,
  serial_connect: true,
  serial_connect_server: true,
  console_send_input: true,
  console_resize_terminal: true,
  console_terminal_visible: true,
  console_send_break: true,
  console_session_log_path: true,
  console_disconnect: true,
  get_command_history_settings: true,
  save_command_history_settings: true,
  command_history_list: true,
  command_history_add: true,
  command_history_clear: true,
};

export const COMMAND_NAMES = Object.keys(names) as CommandName[];
