import type { DragEvent, FocusEvent, KeyboardEvent, MouseEvent, ReactNode } from "react";
import { MarkBadge } from "../../components/MarksFields";
import { effectiveMarks } from "../../lib/serverMarks";
import { useRef, useState } from "react";
import { ChevronDown, ChevronRight, Folder as FolderIcon, MoreVertical, Server as ServerIcon } from "lucide-react";
import { childFolders, childServers, dropAllowed, type DragItem, type TreeView } from "../../lib/serverTree";
import type { TreeItem } from "../../lib/treeKeyboard";
import type { Folder, Server } from "../../store/types";

// What every row of the server tree shares: the data, the state of a rename or a drag, and the handlers.
export interface TreeRowsContext {
  folders: Folder[];
  servers: Server[];
  view: TreeView;
  renaming: string | null;
  drag: DragItem | null;
  dropOver: string | null;
  rowProps(id: string): {
    tabIndex: number;
    ref: (element: HTMLDivElement | null) => void;
    onFocus: (event: FocusEvent) => void;
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
  };
  startDrag(event: DragEvent, item: DragItem, name: string): void;
  endDrag(): void;
  dragOverFolder(folderId: string): void;
  leaveFolder(folderId: string): void;
  dropOnFolder(event: DragEvent, folderId: string): void;
  openMenu(event: MouseEvent, row: TreeItem): void;
  connect(server: Server): void;
  toggle(folderId: string): void;
  commitRename(row: TreeItem, value: string): void;
  cancelRename(): void;
}

const shownFolder = (view: TreeView) => (f: Folder) => !view.shownFolders || view.shownFolders.has(f.id);
const shownServer = (view: TreeView) => (s: Server) => !view.shownServers || view.shownServers.has(s.id);

export const rootFolders = (tree: Pick<TreeRowsContext, "folders" | "view">) =>
  childFolders(tree.folders, null).filter(shownFolder(tree.view));
export const rootServers = (tree: Pick<TreeRowsContext, "servers" | "view">) =>
  childServers(tree.servers, null).filter(shownServer(tree.view));

// The drag image: built from text nodes only, since names may come from an imported backup.
export function setDragImage(event: DragEvent, name: string) {
  const ghost = document.createElement("div");
  ghost.textContent = name;
  Object.assign(ghost.style, {
    position: "absolute",
    top: "-1000px",
    padding: "8px 16px",
    background: "#3b82f6",
    color: "white",
    fontSize: "14px",
    fontWeight: "bold",
    borderRadius: "8px",
    boxShadow: "0 4px 12px rgba(0,0,0,0.3)",
    whiteSpace: "pre",
  });
  document.body.appendChild(ghost);
  event.dataTransfer.setDragImage(ghost, 0, 0);
  setTimeout(() => ghost.remove(), 0);
}

function InlineRename({
  value,
  onCommit,
  onCancel,
}: {
  value: string;
  onCommit: (v: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(value);
  const done = useRef(false);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      autoFocus
      aria-label="New name"
      value={text}
      spellCheck={false}
      onFocus={(event) => event.target.select()}
      onChange={(event) => setText(event.target.value)}
      onClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") finish(true);
        else if (event.key === "Escape") finish(false);
      }}
      onBlur={() => finish(true)}
      className="input min-w-0 flex-1 px-1.5 py-0.5 text-sm"
    />
  );
}

function dragProps(tree: TreeRowsContext, item: DragItem, name: string) {
  return {
    draggable: tree.renaming !== item.id,
    onDragStart: (event: DragEvent) => tree.startDrag(event, item, name),
    onDragEnd: () => tree.endDrag(),
  };
}

function RowName({ tree, row, title }: { tree: TreeRowsContext; row: TreeItem; title?: string }) {
  return tree.renaming === row.item.id ? (
    <InlineRename
      value={row.item.name}
      onCommit={(v) => tree.commitRename(row, v)}
      onCancel={() => tree.cancelRename()}
    />
  ) : (
    <span className="min-w-0 flex-1 truncate whitespace-pre" title={title}>
      {row.item.name}
    </span>
  );
}

function MoreButton({ tree, row }: { tree: TreeRowsContext; row: TreeItem }) {
  return (
    <button
      type="button"
      aria-label={`More actions for ${row.item.name}`}
      tabIndex={-1}
      onClick={(event) => tree.openMenu(event, row)}
      className="rounded p-0.5 text-tertiary opacity-40 group-hover:opacity-100 hover:text-primary"
    >
      <MoreVertical size={14} />
    </button>
  );
}

export function ServerRow({ tree, server, depth }: { tree: TreeRowsContext; server: Server; depth: number }) {
  const row: TreeItem = { type: "server", item: server };
  const marks = effectiveMarks(server, tree.folders);
  return (
    <div
      role="treeitem"
      aria-level={depth + 1}
      data-server-id={server.id}
      {...tree.rowProps(server.id)}
      {...dragProps(tree, { type: "server", id: server.id }, server.name)}
      onClick={() => tree.renaming !== server.id && tree.connect(server)}
      onContextMenu={(event) => tree.openMenu(event, row)}
      style={{ paddingLeft: depth * 12 + 24, opacity: tree.drag?.id === server.id ? 0.5 : 1 }}
      className="group flex cursor-pointer items-center gap-2 rounded-md py-1.5 pr-1 text-sm text-primary outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent"
    >
      <ServerIcon size={14} className="shrink-0 text-accent" style={marks.color ? { color: marks.color } : undefined} />
      <RowName
        tree={tree}
        row={row}
        title={server.serial ? server.serial.device : `${server.username}@${server.host}:${server.port}`}
      />
      <MarkBadge color={null} label={marks.label} />
      <MoreButton tree={tree} row={row} />
    </div>
  );
}

export function FolderRow({
  tree,
  folder,
  depth,
  trail,
}: {
  tree: TreeRowsContext;
  folder: Folder;
  depth: number;
  trail: Set<string>;
}): ReactNode {
  if (trail.has(folder.id)) return null;
  const row: TreeItem = { type: "folder", item: folder };
  const inner = new Set(trail).add(folder.id);
  const subfolders = childFolders(tree.folders, folder.id).filter(shownFolder(tree.view));
  const subservers = childServers(tree.servers, folder.id).filter(shownServer(tree.view));
  const open = tree.view.isExpanded(folder.id);
  const hasChildren = subfolders.length + subservers.length > 0;
  const allowed = dropAllowed(tree.folders, tree.drag, folder.id);
  return (
    <div>
      <div
        role="treeitem"
        aria-level={depth + 1}
        aria-expanded={hasChildren ? open : undefined}
        data-folder-id={folder.id}
        {...tree.rowProps(folder.id)}
        {...dragProps(tree, { type: "folder", id: folder.id }, folder.name)}
        onClick={() => tree.renaming !== folder.id && tree.toggle(folder.id)}
        onContextMenu={(event) => tree.openMenu(event, row)}
        onDragOver={(event) => {
          event.preventDefault();
          event.stopPropagation();
          event.dataTransfer.dropEffect = allowed ? "move" : "none";
          tree.dragOverFolder(folder.id);
        }}
        onDragLeave={() => tree.leaveFolder(folder.id)}
        onDrop={(event) => {
          event.preventDefault();
          event.stopPropagation();
          tree.dropOnFolder(event, folder.id);
        }}
        style={{ paddingLeft: depth * 12 + 8, opacity: tree.drag?.id === folder.id ? 0.5 : 1 }}
        className={`group flex cursor-pointer items-center gap-1.5 rounded-md py-1.5 pr-1 text-sm font-medium text-primary outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent ${
          tree.dropOver === folder.id && allowed && tree.drag ? "ring-2 ring-accent" : ""
        }`}
      >
        <span className="w-3.5 shrink-0 text-tertiary">
          {hasChildren && (open ? <ChevronDown size={14} /> : <ChevronRight size={14} />)}
        </span>
        <FolderIcon
          size={14}
          className="shrink-0 text-amber-500"
          style={folder.color ? { color: folder.color } : undefined}
        />
        <RowName tree={tree} row={row} />
        <MarkBadge color={null} label={folder.label ?? null} />
        <MoreButton tree={tree} row={row} />
      </div>
      {open && (
        <div role="group">
          {subfolders.map((f) => (
            <FolderRow key={f.id} tree={tree} folder={f} depth={depth + 1} trail={inner} />
          ))}
          {subservers.map((s) => (
            <ServerRow key={s.id} tree={tree} server={s} depth={depth + 1} />
          ))}
        </div>
      )}
    </div>
  );
}
