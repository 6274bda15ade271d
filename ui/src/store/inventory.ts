import { folders as folderApi, servers as serverApi } from "../lib/api/inventory";
import { errorText } from "../lib/errors";
import { childFolders, childServers, type DragItem } from "../lib/serverTree";
import { useAppStore } from "./appStore";
import type { Folder, Server, ServerInput } from "./types";
import { inventoryStore } from "./workspaces";

// The inventory's actions: each asks the core, patches the store and words the toast (and the log line
// where the activity panel keeps one). A failure is told here; callers that must know it get a rejection
// (a form stays open) or a false/null answer.

export const FOLDER_EXISTS = "A folder with this name already exists in this location";

export type InventoryItem = { type: "folder"; item: Folder } | { type: "server"; item: Server };

const store = () => useAppStore.getState();

// A stored record sent back as input (rename, duplicate): no secrets, which the core then keeps or leaves empty.
export function serverInputOf(server: Server, name = server.name): ServerInput {
  return {
    name,
    host: server.host,
    port: server.port,
    username: server.username,
    authType: server.authType,
    protocol: server.protocol ?? "ssh",
    ...(server.usePassiveMode != null ? { usePassiveMode: server.usePassiveMode } : {}),
    folderId: server.folderId ?? null,
    // The SSH settings as stored: an update takes every one of them from the input.
    keyPath: server.authType === "keyFile" ? (server.keyPath ?? null) : null,
    agentForwarding: server.agentForwarding ?? false,
    keepAliveInterval: server.keepAliveInterval ?? 30,
    jumpServerId: server.jumpServerId ?? null,
    x11Forwarding: server.x11Forwarding ?? "off",
    color: server.color ?? null,
    label: server.label ?? null,
    terminalScheme: server.terminalScheme ?? null,
  };
}

export async function loadInventory(): Promise<void> {
  try {
    const [servers, folders] = await Promise.all([serverApi.list(), folderApi.list()]);
    inventoryStore.setServers(servers);
    inventoryStore.setFolders(folders);
  } catch {
    store().addToast("error", "Failed to load servers and folders");
  }
}

// Creates the server, or updates `editing`; rejects when it did not save, so the form stays open.
export async function saveServer(input: ServerInput, editing?: Server): Promise<void> {
  const operation = editing ? "update" : "create";
  if (!store().isAuthenticated) {
    store().addToast("error", "Session expired. Please login again.");
    store().addLog("error", "Failed to save server: Session expired");
    throw new Error("Session expired");
  }
  try {
    if (editing) {
      inventoryStore.updateServer(editing.id, await serverApi.update(editing.id, input));
      store().addToast("success", "Server updated successfully");
      store().addLog("success", `Server "${input.name}" updated successfully`);
    } else {
      inventoryStore.addServer(await serverApi.create(input));
      store().addToast("success", "Server created successfully");
      store().addLog("success", `Server "${input.name}" created successfully`);
    }
  } catch (error) {
    store().addToast("error", `Failed to ${operation} server`);
    store().addLog("error", `Failed to ${operation} server: ${errorText(error)}`);
    throw error;
  }
}

// A folder at the root; rejects when it was not made, so the form stays open.
export async function createFolder(name: string): Promise<void> {
  try {
    inventoryStore.addFolder(await folderApi.create(name, null));
    store().addToast("success", "Folder created successfully");
    store().addLog("success", `Folder "${name}" created successfully`);
  } catch (error) {
    const text = errorText(error);
    store().addToast("error", text.includes("already exists") ? FOLDER_EXISTS : `Failed to create folder: ${text}`);
    store().addLog("error", `Failed to create folder: ${text}`);
    throw error;
  }
}

// "New Folder" inside `parent`; the new folder, or null when it was not made.
export async function createSubfolder(parent: Folder): Promise<Folder | null> {
  try {
    const created = await folderApi.create("New Folder", parent.id);
    inventoryStore.addFolder(created);
    store().addToast("success", "Subfolder created");
    return created;
  } catch (error) {
    store().addToast("error", `Failed to create subfolder: ${errorText(error)}`);
    return null;
  }
}

export async function moveItem(item: DragItem, folderId: string | null): Promise<void> {
  try {
    if (item.type === "server") {
      await serverApi.moveToFolder(item.id, folderId);
      inventoryStore.updateServer(item.id, { folderId });
      store().addToast("success", folderId ? "Server moved successfully" : "Server moved to root");
    } else {
      await folderApi.move(item.id, folderId);
      inventoryStore.updateFolder(item.id, { parentId: folderId });
      store().addToast("success", folderId ? "Folder moved successfully" : "Folder moved to root");
    }
  } catch (error) {
    store().addToast("error", `Failed to move: ${errorText(error)}`);
  }
}

export async function renameItem(row: InventoryItem, name: string): Promise<void> {
  try {
    if (row.type === "server") {
      const updated = await serverApi.update(row.item.id, serverInputOf(row.item, name));
      inventoryStore.updateServer(row.item.id, { ...updated, name });
      store().addToast("success", "Server renamed successfully");
    } else {
      await folderApi.rename(row.item.id, name);
      inventoryStore.updateFolder(row.item.id, { name });
      store().addToast("success", "Folder renamed successfully");
    }
  } catch (error) {
    store().addToast("error", `Failed to rename: ${errorText(error)}`);
  }
}

export async function duplicateItem(row: InventoryItem): Promise<void> {
  try {
    if (row.type === "server") {
      inventoryStore.addServer(await serverApi.create(serverInputOf(row.item, `${row.item.name} (Copy)`)));
      store().addToast("success", `Server "${row.item.name}" duplicated successfully`);
    } else {
      inventoryStore.addFolder(await folderApi.create(`${row.item.name} (Copy)`, row.item.parentId ?? null));
      store().addToast("success", `Folder "${row.item.name}" duplicated successfully`);
    }
  } catch (error) {
    store().addToast("error", `Failed to duplicate: ${errorText(error)}`);
  }
}

// A folder goes only when empty; the store's lists say what it holds.
export async function removeItem(row: InventoryItem): Promise<void> {
  if (row.type === "folder") {
    const { servers, folders } = store();
    const serverCount = childServers(servers, row.item.id).length;
    const folderCount = childFolders(folders, row.item.id).length;
    if (serverCount > 0)
      return store().addToast(
        "error",
        `Cannot delete folder "${row.item.name}" - it contains ${serverCount} server(s)`,
      );
    if (folderCount > 0)
      return store().addToast(
        "error",
        `Cannot delete folder "${row.item.name}" - it contains ${folderCount} subfolder(s)`,
      );
  }
  try {
    if (row.type === "server") {
      await serverApi.remove(row.item.id);
      inventoryStore.removeServer(row.item.id);
    } else {
      await folderApi.remove(row.item.id);
      inventoryStore.removeFolder(row.item.id);
    }
    store().addToast(
      "success",
      `${row.type === "server" ? "Server" : "Folder"} "${row.item.name}" deleted successfully`,
    );
  } catch (error) {
    store().addToast("error", `Failed to delete: ${errorText(error)}`);
  }
}

// A folder's colour, label and terminal scheme; false when the core refused them (told in a notice).
export type FolderMarks = Pick<Folder, "color" | "label" | "terminalScheme">;
export async function setFolderMarks(folder: Folder, marks: FolderMarks): Promise<boolean> {
  try {
    await folderApi.setMarks(folder.id, marks);
    inventoryStore.updateFolder(folder.id, marks);
    store().addLog("success", `Folder "${folder.name}" marked`);
    return true;
  } catch (error) {
    store().addToast("error", `Failed to mark folder: ${errorText(error)}`);
    return false;
  }
}

// One login method for several servers at once; the core applies it to all of them or to none.
export async function setServersLogin(
  servers: Server[],
  authType: "password" | "agent" | "keyFile",
  keyPath: string | null,
): Promise<string | null> {
  try {
    const changed = await serverApi.setLogin(
      servers.map((s) => s.id),
      authType,
      keyPath,
    );
    for (const server of changed) inventoryStore.updateServer(server.id, server);
    const count = changed.length === 1 ? "1 server" : `${changed.length} servers`;
    store().addLog("success", `Login method set for ${count}`);
    return null;
  } catch (error) {
    return errorText(error);
  }
}
