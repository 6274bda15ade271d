// Saved servers, their folders, and the backups and exports of both.
import { invoke } from "../bridge";
import type { AuthType, BackupConflictChoice, BackupFile, Folder, ServerInput } from "../contract/records";

export const servers = {
  list: () => invoke("list_servers"),
  get: (id: string) => invoke("get_server", { id }),
  create: (server: ServerInput) => invoke("create_server", { server }),
  update: (id: string, server: ServerInput) => invoke("update_server", { id, server }),
  remove: (id: string) => invoke("delete_server", { id }),
  setLogin: (serverIds: string[], authType: AuthType, keyPath: string | null) =>
    invoke("set_servers_login", { serverIds, authType, keyPath }),
  // Decrypted; the caller asks for the master password first.
  credentials: (serverId: string) => invoke("get_server_credentials", { serverId }),
  moveToFolder: (serverId: string, folderId: string | null) => invoke("move_server_to_folder", { serverId, folderId }),
  // The first of ~/.ssh/id_ed25519, id_ecdsa, id_rsa that exists.
  defaultKeyFile: () => invoke("ssh_default_key_file"),
};

// The user's ~/.ssh/config (or another file): its Host entries, and their import into the inventory.
export const sshConfig = {
  hosts: (path: string | null = null) => invoke("ssh_config_hosts", { path }),
  importHosts: (aliases: string[], folderId: string | null, path: string | null = null) =>
    invoke("ssh_config_import", { path, aliases, folderId }),
};

// Sessions kept by PuTTY, MobaXterm, SecureCRT, Remmina, or a CSV: a preview, then the import.
export const toolImport = {
  hosts: (path: string) => invoke("tool_import_hosts", { path }),
  importAll: (path: string) => invoke("tool_import", { path }),
};

export const folders = {
  list: () => invoke("list_folders"),
  get: (id: string) => invoke("get_folder", { id }),
  create: (name: string, parentId: string | null) => invoke("create_folder", { name, parentId }),
  rename: (id: string, newName: string) => invoke("rename_folder", { id, newName }),
  setMarks: (id: string, marks: Pick<Folder, "color" | "label" | "terminalScheme">) =>
    invoke("set_folder_marks", { id, ...marks }),
  move: (id: string, newParentId: string | null) => invoke("move_folder", { id, newParentId }),
  remove: (id: string, moveServersTo: string | null = null) => invoke("delete_folder", { id, moveServersTo }),
  serverIds: (folderId: string | null, recursive: boolean) => invoke("get_servers_in_folder", { folderId, recursive }),
};

export const backups = {
  // Writes a dated folder inside `destination`; answers its path.
  exportFull: (destination: string) => invoke("export_full_backup", { destination }),
  // The backup's servers named like saved ones, which the import asks about.
  fullConflicts: (folderPath: string) => invoke("full_backup_conflicts", { folderPath }),
  // Answers the settings text of the backup read. An entry named like a saved server is kept beside it
  // unless `conflictChoices` (by the entry's id) says otherwise.
  importFull: (folderPath: string, conflictChoices: Record<string, BackupConflictChoice> = {}) =>
    invoke("import_full_backup", { folderPath, conflictChoices }),
  exportServers: () => invoke("export_servers_backup"),
  importServers: (backupData: BackupFile) => invoke("import_servers_backup", { backupData }),
  exportServerList: (serverIds: string[]) => invoke("export_servers", { serverIds }),
  importServerList: (jsonData: string, targetFolderId: string | null) =>
    invoke("import_servers", { jsonData, targetFolderId }),
};
