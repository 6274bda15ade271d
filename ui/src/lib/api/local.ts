// The local machine: shells on a pseudo-terminal, files and folders, and remote files open in an external editor.
import { invoke, listen, type EventHandler } from "../bridge";
import type { Bytes, EditorPreferences } from "../contract/records";
import {
  sessionEvents,
  type ExternalFileEvent,
  type ExternalFileOpened,
  type ExternalFileSyncError,
} from "../contract/events";

export const localShells = {
  // Answers the new session id; the shell starts in `directory` when that is a folder, else at home.
  // Logged as the profile's session log settings say for local shells.
  start: (directory: string | null = null) => invoke("local_shell_start_logged", { directory }),
  // The folder the shell is in now.
  directory: (sessionId: string) => invoke("local_shell_directory", { sessionId }),
  // The shell's log file, null when it is not logged.
  logPath: (sessionId: string) => invoke("local_shell_log_path", { sessionId }),
  input: (sessionId: string, data: string) => invoke("local_shell_input", { sessionId, data }),
  resize: (sessionId: string, cols: number, rows: number) => invoke("local_shell_resize", { sessionId, cols, rows }),
  setVisible: (sessionId: string, visible: boolean) => invoke("local_shell_visible", { sessionId, visible }),
  stop: (sessionId: string) => invoke("local_shell_stop", { sessionId }),
  onOutput: (sessionId: string, handler: EventHandler<string>) =>
    listen(sessionEvents.localShellOutput(sessionId), handler),
};

export const localFiles = {
  list: (path: string) => invoke("get_local_directory", { path }),
  home: () => invoke("get_home_directory"),
  readBytes: (path: string) => invoke("read_local_file_bytes", { path }),
  write: (path: string, content: Bytes) => invoke("write_local_file", { path, content }),
  createFolder: (path: string) => invoke("create_local_folder", { path }),
  rename: (oldPath: string, newPath: string) => invoke("rename_local_file", { oldPath, newPath }),
  remove: (path: string) => invoke("delete_local_file", { path }),
  removeMany: (paths: string[]) => invoke("delete_local_files", { paths }),
};

export const externalEditor = {
  // Answers the new file id.
  open: (sessionId: string, remotePath: string, workspaceId: string) =>
    invoke("open_in_external_editor", { sessionId, remotePath, workspaceId }),
  sync: (fileId: string) => invoke("sync_external_file", { fileId }),
  close: (fileId: string, cleanup: boolean) => invoke("close_external_file", { fileId, cleanup }),
  get: (fileId: string) => invoke("get_external_file", { fileId }),
  list: (workspaceId: string) => invoke("list_external_files", { workspaceId }),
  unsaved: () => invoke("get_unsaved_external_files"),
  isInstalled: (editorType: string) => invoke("check_editor_installed", { editorType }),
  preferences: () => invoke("get_editor_preferences"),
  savePreferences: (preferences: EditorPreferences) => invoke("save_editor_preferences", { preferences }),
  cleanupOld: () => invoke("cleanup_old_temp_files"),
  cleanupAll: () => invoke("cleanup_all_temp_files"),
  onOpened: (handler: EventHandler<ExternalFileOpened>) => listen("external-file-opened", handler),
  onChanged: (handler: EventHandler<ExternalFileEvent>) => listen("external-file-changed", handler),
  onSynced: (handler: EventHandler<ExternalFileEvent>) => listen("external-file-synced", handler),
  onSyncError: (handler: EventHandler<ExternalFileSyncError>) => listen("external-file-sync-error", handler),
};
