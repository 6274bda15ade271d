import { invoke } from "./bridge";
import type { Folder, Server, ServerInput } from "../store/types";

// The core commands the connection manager uses, one small typed function each.

export const inventory = {
  listServers: () => invoke<Server[]>("list_servers"),
  listFolders: () => invoke<Folder[]>("list_folders"),
  getServer: (id: string) => invoke<Server>("get_server", { id }),
  createServer: (server: ServerInput) => invoke<Server>("create_server", { server }),
  updateServer: (id: string, server: ServerInput) => invoke<Server>("update_server", { id, server }),
  deleteServer: (id: string) => invoke<null>("delete_server", { id }),
  getServerCredentials: (serverId: string) =>
    invoke<{ password?: string | null; privateKey?: string | null }>("get_server_credentials", { serverId }),
  createFolder: (name: string, parentId: string | null) => invoke<Folder>("create_folder", { name, parentId }),
  renameFolder: (id: string, newName: string) => invoke<Folder>("rename_folder", { id, newName }),
  moveFolder: (id: string, newParentId: string | null) => invoke<Folder>("move_folder", { id, newParentId }),
  deleteFolder: (id: string) => invoke<null>("delete_folder", { id }),
  moveServerToFolder: (serverId: string, folderId: string | null) =>
    invoke<Server>("move_server_to_folder", { serverId, folderId }),
  exportFullBackup: () => invoke<string>("export_full_backup"),
  importFullBackup: (folderPath: string) => invoke<unknown>("import_full_backup", { folderPath }),
};

export const remote = {
  sshConnect: (serverId: string) => invoke<string>("ssh_connect", { serverId }),
  sshDisconnect: (sessionId: string) => invoke<null>("ssh_disconnect", { sessionId }),
  sshSendInput: (sessionId: string, data: Uint8Array) => invoke<null>("ssh_send_input", { sessionId, data: Array.from(data) }),
  sshResize: (sessionId: string, cols: number, rows: number) => invoke<null>("ssh_resize_terminal", { sessionId, cols, rows }),
  ftpConnect: (sessionId: string, serverId: string) => invoke<unknown>("ftp_connect", { sessionId, serverId }),
  ftpDisconnect: (sessionId: string) => invoke<null>("ftp_disconnect", { sessionId }),
  sftpListDirectory: (sessionId: string, path: string) => invoke<unknown[]>("sftp_list_directory", { sessionId, path }),
};

export interface EditorPreferences {
  enabled: boolean;
  editorType: string;
  customCommand: string | null;
  autoSync: boolean;
  cleanupOnClose?: boolean;
}

export const local = {
  shellStart: () => invoke<string>("local_shell_start"),
  shellStop: (sessionId: string) => invoke<null>("local_shell_stop", { sessionId }),
  shellInput: (sessionId: string, data: string) => invoke<null>("local_shell_input", { sessionId, data }),
  shellResize: (sessionId: string, cols: number, rows: number) => invoke<null>("local_shell_resize", { sessionId, cols, rows }),
  getEditorPreferences: () => invoke<EditorPreferences>("get_editor_preferences"),
  saveEditorPreferences: (preferences: EditorPreferences) => invoke<null>("save_editor_preferences", { preferences }),
  getExternalFile: (fileId: string) =>
    invoke<{ remotePath: string; workspaceId: string } | null>("get_external_file", { fileId }),
};

export const app = {
  logout: () => invoke<null>("logout"),
  openUrl: (url: string) => invoke<null>("open_url", { url }),
};
