import type { Folder, Server } from "./contract/records";
import { childFolders, childServers, type TreeView } from "./serverTree";

// The server tree's keyboard: the drawn rows in top-to-bottom order, and what a key does on one of them.

export type TreeItem = { type: "folder"; item: Folder } | { type: "server"; item: Server };

export interface TreeRow {
  row: TreeItem;
  parentId: string | null;
  open: boolean;
  hasChildren: boolean;
}

// The rows as drawn: a folder, then (when open) its subfolders and servers, each group in list order.
export function treeRows(folders: Folder[], servers: Server[], view: TreeView): TreeRow[] {
  const folderShown = (f: Folder) => !view.shownFolders || view.shownFolders.has(f.id);
  const serverShown = (s: Server) => !view.shownServers || view.shownServers.has(s.id);
  const out: TreeRow[] = [];
  const walk = (parentId: string | null, trail: Set<string>) => {
    for (const folder of childFolders(folders, parentId).filter(folderShown)) {
      if (trail.has(folder.id)) continue;
      const open = view.isExpanded(folder.id);
      const hasChildren =
        childFolders(folders, folder.id).some(folderShown) || childServers(servers, folder.id).some(serverShown);
      out.push({ row: { type: "folder", item: folder }, parentId, open, hasChildren });
      if (open) walk(folder.id, new Set(trail).add(folder.id));
    }
    for (const server of childServers(servers, parentId).filter(serverShown)) {
      out.push({ row: { type: "server", item: server }, parentId, open: false, hasChildren: false });
    }
  };
  walk(null, new Set());
  return out;
}

// What a key on a row does. "none" is a key the tree takes without doing anything; null one it leaves alone.
export type TreeKeyAction =
  | { kind: "focus"; id: string }
  | { kind: "expand"; id: string; open: boolean }
  | { kind: "activate"; row: TreeItem }
  | { kind: "rename"; id: string }
  | { kind: "menu"; row: TreeItem }
  | { kind: "none" };

export interface TreeKey {
  key: string;
  shiftKey?: boolean;
}

const focusOn = (row: TreeRow | undefined): TreeKeyAction =>
  row ? { kind: "focus", id: row.row.item.id } : { kind: "none" };

// Up, down, first, last: the focus moves along the drawn rows, stopping at either end.
function moveKeyAction(rows: TreeRow[], at: number, key: string): TreeKeyAction | null {
  switch (key) {
    case "ArrowDown":
      return focusOn(rows[Math.min(at + 1, rows.length - 1)]);
    case "ArrowUp":
      return focusOn(rows[Math.max(at - 1, 0)]);
    case "Home":
      return focusOn(rows[0]);
    case "End":
      return focusOn(rows[rows.length - 1]);
    default:
      return null;
  }
}

export function treeKeyAction(rows: TreeRow[], id: string, key: TreeKey, searching: boolean): TreeKeyAction | null {
  const at = rows.findIndex((r) => r.row.item.id === id);
  const here = rows[at];
  if (!here) return null;
  const folder = here.row.type === "folder";
  switch (key.key) {
    case "ArrowRight":
      if (!folder || !here.hasChildren) return { kind: "none" };
      return here.open ? focusOn(rows[at + 1]) : { kind: "expand", id, open: true };
    case "ArrowLeft":
      // While a query is active every shown folder is drawn open: there is nothing to close.
      if (folder && here.open && !searching) return { kind: "expand", id, open: false };
      return here.parentId ? { kind: "focus", id: here.parentId } : { kind: "none" };
    case "Enter":
    case " ":
      return { kind: "activate", row: here.row };
    case "F2":
      return { kind: "rename", id };
    case "ContextMenu":
      return { kind: "menu", row: here.row };
    case "F10":
      return key.shiftKey ? { kind: "menu", row: here.row } : null;
    default:
      return moveKeyAction(rows, at, key.key);
  }
}

// In the search box: Enter opens the first server found, the down arrow goes into the tree.
export function searchKeyAction(rows: TreeRow[], key: TreeKey): TreeKeyAction | null {
  if (key.key === "Enter") {
    const first = rows.find((r) => r.row.type === "server");
    return first ? { kind: "activate", row: first.row } : null;
  }
  if (key.key === "ArrowDown") return focusOn(rows[0]);
  return null;
}

// The row in the tab order: the focused one while it is drawn, else the first.
export function tabStop(rows: TreeRow[], focusId: string | null): string | undefined {
  return focusId && rows.some((r) => r.row.item.id === focusId) ? focusId : rows[0]?.row.item.id;
}
