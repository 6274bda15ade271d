import type { Folder, Server } from "./contract/records";
import { keepMenuInWindow } from "./menuPlacement";
import { effectiveMarks, hasLabel, labelFilter } from "./serverMarks";

// The server tree: a folder's children are its subfolders, then its servers, each group in list order.

export interface TreeView {
  // Folders and servers to draw; null means everything.
  shownFolders: Set<string> | null;
  shownServers: Set<string> | null;
  // Folders drawn open: the stored expansion, or every shown folder while a query is active.
  isExpanded: (folderId: string) => boolean;
}

const parentOf = (folder: Pick<Folder, "parentId"> | undefined) => folder?.parentId ?? null;
const folderOf = (server: Server) => server.folderId ?? null;

export function serverMatches(server: Server, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [server.name, server.host, server.username, server.label].some((field) =>
    (field ?? "").toLowerCase().includes(q),
  );
}

// Which rows a query shows: servers whose name, host or username hold it; folders whose name holds it, or
// that hold a shown server somewhere below them.
// "label:PROD" in the query keeps only the servers labelled PROD (their own label or their folder's).
export function filterTree(folders: Folder[], servers: Server[], query: string, expanded: Set<string>): TreeView {
  const { label, rest } = labelFilter(query);
  const q = rest.toLowerCase();
  if (!q && !label) return { shownFolders: null, shownServers: null, isExpanded: (id) => expanded.has(id) };
  const labelled = (s: Server) => !label || hasLabel(effectiveMarks(s, folders), label);
  const shownServers = new Set(servers.filter((s) => labelled(s) && serverMatches(s, q)).map((s) => s.id));
  const byId = new Map(folders.map((f) => [f.id, f]));
  const shownFolders = new Set(label ? [] : folders.filter((f) => f.name.toLowerCase().includes(q)).map((f) => f.id));
  for (const server of servers) {
    if (!shownServers.has(server.id)) continue;
    // Every folder on the chain up from a shown server is shown; the seen set guards against a cycle.
    const seen = new Set<string>();
    for (let id = folderOf(server); id && !seen.has(id); id = parentOf(byId.get(id))) {
      seen.add(id);
      if (byId.has(id)) shownFolders.add(id);
    }
  }
  return { shownFolders, shownServers, isExpanded: (id) => shownFolders.has(id) };
}

export function childFolders(folders: Folder[], parentId: string | null): Folder[] {
  return folders.filter((f) => parentOf(f) === parentId);
}

export function childServers(servers: Server[], folderId: string | null): Server[] {
  return servers.filter((s) => folderOf(s) === folderId);
}

// Whether `folderId` is `ancestorId` or lies below it.
export function isSameOrBelow(folders: Folder[], folderId: string, ancestorId: string): boolean {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const seen = new Set<string>();
  for (let id: string | null = folderId; id && !seen.has(id); id = parentOf(byId.get(id))) {
    if (id === ancestorId) return true;
    seen.add(id);
  }
  return false;
}

export interface DragItem {
  type: "folder" | "server";
  id: string;
}

// Where a drop moves the dragged item: into a folder, to the root (null), or nowhere (refused).
export function dropTarget(
  folders: Folder[],
  item: DragItem,
  onFolderId: string | null,
): { folderId: string | null } | "refused" {
  if (onFolderId === null) return { folderId: null };
  if (item.type === "folder") {
    // On its own row it goes to the root; into one of its own subfolders it cannot go.
    if (item.id === onFolderId) return { folderId: null };
    if (isSameOrBelow(folders, onFolderId, item.id)) return "refused";
  }
  return { folderId: onFolderId };
}

// The drop effect shown while dragging over a folder row.
export function dropAllowed(folders: Folder[], item: DragItem | null, onFolderId: string): boolean {
  if (!item) return false;
  if (item.type === "folder" && isSameOrBelow(folders, onFolderId, item.id)) return false;
  return true;
}

// Folders in tree order (depth first, each group in list order) with their depth, for the folder choice.
export function foldersInTreeOrder(folders: Folder[]): { folder: Folder; depth: number }[] {
  const out: { folder: Folder; depth: number }[] = [];
  const seen = new Set<string>();
  const walk = (parentId: string | null, depth: number) => {
    for (const folder of childFolders(folders, parentId)) {
      if (seen.has(folder.id)) continue;
      seen.add(folder.id);
      out.push({ folder, depth });
      walk(folder.id, depth + 1);
    }
  };
  walk(null, 0);
  return out;
}

export function folderOptionLabel(name: string, depth: number): string {
  return depth === 0 ? name : `${"  ".repeat(depth)}└─ ${name}`;
}

// The stored expansion: a JSON array of ids; anything else is an empty set.
export function parseExpandedFolders(text: string | null): Set<string> {
  if (!text) return new Set();
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? new Set(parsed.filter((id): id is string => typeof id === "string")) : new Set();
  } catch {
    return new Set();
  }
}

// A context menu stays inside the window.
export function clampMenu(x: number, y: number, width: number, height: number): { x: number; y: number } {
  return keepMenuInWindow({ x, y }, { width: 190, height: 160 }, { width, height });
}
