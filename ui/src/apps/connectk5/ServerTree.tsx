import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from "react";
import {
  ChevronDown,
  ChevronRight,
  Folder as FolderIcon,
  FileDown,
  FolderPlus,
  MoreVertical,
  Plus,
  Search,
  Server as ServerIcon,
} from "lucide-react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { isMac } from "../../lib/platform";
import {
  childFolders,
  childServers,
  clampMenu,
  dropAllowed,
  dropTarget,
  filterTree,
  type DragItem,
  type TreeView,
} from "../../lib/serverTree";
import { useAppStore } from "../../store/appStore";
import { useExpandedFolders } from "../../store/expandedFolders";
import {
  createSubfolder,
  duplicateItem,
  moveItem,
  removeItem,
  renameItem,
  type InventoryItem,
} from "../../store/inventory";
import type { Folder, Server } from "../../store/types";
import { ServerInfoDialog } from "./ServerInfoDialog";
import { SshConfigImportDialog } from "./SshConfigImportDialog";

export interface ServerTreeProps {
  onConnectServer: (server: Server) => void;
  onAddServer: (folderId?: string | null) => void;
  onEditServer: (server: Server) => void;
  onAddFolder: () => void;
  searchTriggered: boolean;
  onSearchFocused: () => void;
}

type RowRef = InventoryItem;

// A drawn row in top-to-bottom order, for the keyboard.
interface FlatRow {
  row: RowRef;
  parentId: string | null;
  open: boolean;
  hasChildren: boolean;
}

// The drag image: built from text nodes only, since names may come from an imported backup.
function setDragImage(event: DragEvent, name: string) {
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

export function ServerTree({
  onConnectServer,
  onAddServer,
  onEditServer,
  onAddFolder,
  searchTriggered,
  onSearchFocused,
}: ServerTreeProps) {
  const [importingConfig, setImportingConfig] = useState(false);
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  const { expanded, toggle, setExpanded } = useExpandedFolders();
  const [query, setQuery] = useState("");
  const [menu, setMenu] = useState<{ x: number; y: number; row: RowRef } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [drag, setDrag] = useState<DragItem | null>(null);
  const [dropOver, setDropOver] = useState<string | null>(null);
  const [info, setInfo] = useState<Server | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<Server | null>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  // Roving focus: one row is in the tab order, the arrows move it.
  const [focusId, setFocusId] = useState<string | null>(null);
  const rowElements = useRef(new Map<string, HTMLDivElement>());
  const menuElement = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!searchTriggered) return;
    searchBox.current?.focus();
    searchBox.current?.select();
    onSearchFocused();
  }, [searchTriggered, onSearchFocused]);

  useEffect(() => {
    if (!menu) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setMenu(null);
      rowElements.current.get(menu.row.item.id)?.focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [menu]);

  // An opened menu takes the focus on its first entry, so the keyboard can go on in it.
  useEffect(() => {
    if (menu) menuElement.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [menu]);

  const searching = query.trim() !== "";
  const view: TreeView = useMemo(
    () => filterTree(folders, servers, query, expanded),
    [folders, servers, query, expanded],
  );
  const folderShown = (f: Folder) => !view.shownFolders || view.shownFolders.has(f.id);
  const serverShown = (s: Server) => !view.shownServers || view.shownServers.has(s.id);

  // ---- actions ----------------------------------------------------------------------------------------
  const moveTo = (item: DragItem, onFolderId: string | null) => {
    const target = dropTarget(folders, item, onFolderId);
    setDrag(null);
    setDropOver(null);
    if (target === "refused") return;
    void moveItem(item, target.folderId);
  };

  const commitRename = (row: RowRef, value: string) => {
    setRenaming(null);
    const name = value.trim();
    if (name && name !== row.item.name) void renameItem(row, name);
  };

  const newSubfolder = async (folder: Folder) => {
    const created = await createSubfolder(folder);
    if (!created) return;
    setExpanded(folder.id, true);
    setRenaming(created.id);
  };

  const openMenu = (event: ReactMouseEvent, row: RowRef) => {
    event.preventDefault();
    event.stopPropagation();
    const at = clampMenu(event.clientX, event.clientY, window.innerWidth, window.innerHeight);
    setMenu({ ...at, row });
  };

  // ---- keyboard ---------------------------------------------------------------------------------------
  const flatRows = (): FlatRow[] => {
    const out: FlatRow[] = [];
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
  };

  const focusRow = (id: string | undefined) => {
    if (!id) return;
    setFocusId(id);
    rowElements.current.get(id)?.focus();
  };

  const activate = (row: RowRef) => {
    if (row.type === "server") onConnectServer(row.item);
    else toggle(row.item.id);
  };

  const onRowKey = (event: ReactKeyboardEvent, row: RowRef) => {
    if (renaming || event.target !== event.currentTarget) return;
    const rows = flatRows();
    const at = rows.findIndex((r) => r.row.item.id === row.item.id);
    const here = rows[at];
    if (!here) return;
    const handled = () => {
      event.preventDefault();
      event.stopPropagation();
    };
    switch (event.key) {
      case "ArrowDown":
        handled();
        return focusRow(rows[Math.min(at + 1, rows.length - 1)].row.item.id);
      case "ArrowUp":
        handled();
        return focusRow(rows[Math.max(at - 1, 0)].row.item.id);
      case "Home":
        handled();
        return focusRow(rows[0].row.item.id);
      case "End":
        handled();
        return focusRow(rows[rows.length - 1].row.item.id);
      case "ArrowRight":
        handled();
        if (row.type !== "folder" || !here.hasChildren) return;
        if (!here.open) return setExpanded(row.item.id, true);
        return focusRow(rows[at + 1]?.row.item.id);
      case "ArrowLeft":
        handled();
        if (row.type === "folder" && here.open && !searching) return setExpanded(row.item.id, false);
        return focusRow(here.parentId ?? undefined);
      case "Enter":
      case " ":
        handled();
        return activate(row);
      case "F2":
        handled();
        return setRenaming(row.item.id);
      case "ContextMenu":
        break;
      case "F10":
        if (!event.shiftKey) return;
        break;
      default:
        return;
    }
    // The context-menu key (or Shift+F10): the row's menu, under the row.
    handled();
    const box = event.currentTarget.getBoundingClientRect();
    setMenu({ ...clampMenu(box.left + 24, box.bottom, window.innerWidth, window.innerHeight), row });
  };

  // Search, then Enter: the first server found opens; the down arrow goes into the tree.
  const onSearchKey = (event: ReactKeyboardEvent) => {
    if (event.key === "Enter") {
      const first = flatRows().find((r) => r.row.type === "server");
      if (first) {
        event.preventDefault();
        activate(first.row);
      }
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      focusRow(flatRows()[0]?.row.item.id);
    }
  };

  const onMenuKey = (event: ReactKeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp" && event.key !== "Home" && event.key !== "End") return;
    event.preventDefault();
    const items = [...(menuElement.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next =
      event.key === "Home"
        ? 0
        : event.key === "End"
          ? items.length - 1
          : (at + (event.key === "ArrowDown" ? 1 : -1) + items.length) % items.length;
    items[next]?.focus();
  };

  // The row that is in the tab order: the focused one while it is drawn, else the first.
  const drawnIds = flatRows().map((r) => r.row.item.id);
  const tabStop = focusId && drawnIds.includes(focusId) ? focusId : drawnIds[0];
  const rowFocusProps = (row: RowRef) => ({
    tabIndex: row.item.id === tabStop ? 0 : -1,
    ref: (element: HTMLDivElement | null) => {
      if (element) rowElements.current.set(row.item.id, element);
      else rowElements.current.delete(row.item.id);
    },
    onFocus: (event: React.FocusEvent) => event.target === event.currentTarget && setFocusId(row.item.id),
    onKeyDown: (event: ReactKeyboardEvent) => onRowKey(event, row),
  });

  // ---- drawing ----------------------------------------------------------------------------------------
  const dragProps = (item: DragItem, name: string) => ({
    draggable: renaming !== item.id,
    onDragStart: (event: DragEvent) => {
      event.dataTransfer.effectAllowed = "move";
      event.dataTransfer.setData("application/x-k5-tree", JSON.stringify(item));
      setDragImage(event, name);
      setDrag(item);
    },
    onDragEnd: () => {
      setDrag(null);
      setDropOver(null);
    },
  });

  const renderServer = (server: Server, depth: number) => (
    <div
      key={server.id}
      role="treeitem"
      aria-level={depth + 1}
      data-server-id={server.id}
      {...rowFocusProps({ type: "server", item: server })}
      {...dragProps({ type: "server", id: server.id }, server.name)}
      onClick={() => renaming !== server.id && onConnectServer(server)}
      onContextMenu={(event) => openMenu(event, { type: "server", item: server })}
      style={{ paddingLeft: depth * 12 + 24, opacity: drag?.id === server.id ? 0.5 : 1 }}
      className="group flex cursor-pointer items-center gap-2 rounded-md py-1.5 pr-1 text-sm text-primary outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent"
    >
      <ServerIcon size={14} className="shrink-0 text-accent" />
      {renaming === server.id ? (
        <InlineRename
          value={server.name}
          onCommit={(v) => commitRename({ type: "server", item: server }, v)}
          onCancel={() => setRenaming(null)}
        />
      ) : (
        <span
          className="min-w-0 flex-1 truncate whitespace-pre"
          title={`${server.username}@${server.host}:${server.port}`}
        >
          {server.name}
        </span>
      )}
      <button
        type="button"
        aria-label={`More actions for ${server.name}`}
        tabIndex={-1}
        onClick={(event) => openMenu(event, { type: "server", item: server })}
        className="rounded p-0.5 text-tertiary opacity-40 group-hover:opacity-100 hover:text-primary"
      >
        <MoreVertical size={14} />
      </button>
    </div>
  );

  const renderFolder = (folder: Folder, depth: number, trail: Set<string>): React.ReactNode => {
    if (trail.has(folder.id)) return null;
    const inner = new Set(trail).add(folder.id);
    const subfolders = childFolders(folders, folder.id).filter(folderShown);
    const subservers = childServers(servers, folder.id).filter(serverShown);
    const open = view.isExpanded(folder.id);
    const hasChildren = subfolders.length + subservers.length > 0;
    const allowed = dropAllowed(folders, drag, folder.id);
    return (
      <div key={folder.id}>
        <div
          role="treeitem"
          aria-level={depth + 1}
          aria-expanded={hasChildren ? open : undefined}
          data-folder-id={folder.id}
          {...rowFocusProps({ type: "folder", item: folder })}
          {...dragProps({ type: "folder", id: folder.id }, folder.name)}
          onClick={() => renaming !== folder.id && toggle(folder.id)}
          onContextMenu={(event) => openMenu(event, { type: "folder", item: folder })}
          onDragOver={(event) => {
            event.preventDefault();
            event.stopPropagation();
            event.dataTransfer.dropEffect = allowed ? "move" : "none";
            setDropOver(folder.id);
          }}
          onDragLeave={() => setDropOver((at) => (at === folder.id ? null : at))}
          onDrop={(event) => {
            event.preventDefault();
            event.stopPropagation();
            const item = drag ?? readDragItem(event);
            if (item) moveTo(item, folder.id);
          }}
          style={{ paddingLeft: depth * 12 + 8, opacity: drag?.id === folder.id ? 0.5 : 1 }}
          className={`group flex cursor-pointer items-center gap-1.5 rounded-md py-1.5 pr-1 text-sm font-medium text-primary outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent ${
            dropOver === folder.id && allowed && drag ? "ring-2 ring-accent" : ""
          }`}
        >
          <span className="w-3.5 shrink-0 text-tertiary">
            {hasChildren && (open ? <ChevronDown size={14} /> : <ChevronRight size={14} />)}
          </span>
          <FolderIcon size={14} className="shrink-0 text-amber-500" />
          {renaming === folder.id ? (
            <InlineRename
              value={folder.name}
              onCommit={(v) => commitRename({ type: "folder", item: folder }, v)}
              onCancel={() => setRenaming(null)}
            />
          ) : (
            <span className="min-w-0 flex-1 truncate whitespace-pre">{folder.name}</span>
          )}
          <button
            type="button"
            aria-label={`More actions for ${folder.name}`}
            tabIndex={-1}
            onClick={(event) => openMenu(event, { type: "folder", item: folder })}
            className="rounded p-0.5 text-tertiary opacity-40 group-hover:opacity-100 hover:text-primary"
          >
            <MoreVertical size={14} />
          </button>
        </div>
        {open && (
          <div role="group">
            {subfolders.map((f) => renderFolder(f, depth + 1, inner))}
            {subservers.map((s) => renderServer(s, depth + 1))}
          </div>
        )}
      </div>
    );
  };

  const rootFolders = childFolders(folders, null).filter(folderShown);
  const rootServers = childServers(servers, null).filter(serverShown);

  const menuItem = (label: string, action: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        setMenu(null);
        action();
      }}
      className={`flex w-full items-center px-3 py-1.5 text-left text-sm hover:bg-hover ${danger ? "text-red-500" : "text-primary"}`}
    >
      {label}
    </button>
  );

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="space-y-2 p-3">
        <div className="relative">
          <Search size={14} className="pointer-events-none absolute top-1/2 left-2.5 -translate-y-1/2 text-tertiary" />
          <input
            ref={searchBox}
            type="search"
            aria-label="Search servers"
            placeholder={`Search servers... (${isMac() ? "⌘K" : "Ctrl+K"})`}
            value={query}
            spellCheck={false}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={onSearchKey}
            className="input w-full py-1.5 pr-2 pl-8 text-sm"
          />
        </div>
        <div className="flex gap-2">
          <button
            type="button"
            title="Add Server"
            onClick={() => onAddServer()}
            className="flex flex-1 items-center justify-center gap-1 rounded-lg bg-accent px-2 py-1.5 text-sm font-medium text-white hover:bg-accent-hover"
          >
            <Plus size={14} /> Server
          </button>
          <button
            type="button"
            title="Add Folder"
            onClick={onAddFolder}
            className="flex flex-1 items-center justify-center gap-1 rounded-lg border border-default px-2 py-1.5 text-sm font-medium text-primary hover:bg-hover"
          >
            <FolderPlus size={14} /> Folder
          </button>
          <button
            type="button"
            title="Import from SSH Config"
            aria-label="Import from SSH Config"
            onClick={() => setImportingConfig(true)}
            className="flex items-center justify-center rounded-lg border border-default px-2 py-1.5 text-primary hover:bg-hover"
          >
            <FileDown size={14} />
          </button>
        </div>
        {importingConfig && <SshConfigImportDialog onClose={() => setImportingConfig(false)} />}
      </div>
      <div
        role="tree"
        aria-label="Servers"
        className="min-h-0 flex-1 overflow-y-auto px-2 pb-3"
        onDragOver={(event) => {
          event.preventDefault();
          event.dataTransfer.dropEffect = "move";
          setDropOver(null);
        }}
        onDrop={(event) => {
          event.preventDefault();
          const item = drag ?? readDragItem(event);
          if (item) moveTo(item, null);
        }}
      >
        {rootFolders.length + rootServers.length === 0 ? (
          <div className="px-4 py-8 text-center text-sm text-tertiary">
            <p className="font-medium text-secondary">{searching ? "No servers found" : "No servers yet"}</p>
            <p className="mt-1 text-xs">
              {searching ? "Try a different search" : 'Click "Server" to add your first server'}
            </p>
          </div>
        ) : (
          <>
            {rootFolders.map((f) => renderFolder(f, 0, new Set()))}
            {rootServers.map((s) => renderServer(s, 0))}
          </>
        )}
      </div>

      {menu && (
        <>
          <div
            className="fixed inset-0 z-40"
            onMouseDown={() => setMenu(null)}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu(null);
            }}
          />
          <div
            ref={menuElement}
            role="menu"
            onKeyDown={onMenuKey}
            style={{ left: menu.x, top: menu.y }}
            className="fixed z-50 w-44 overflow-hidden rounded-lg border border-default bg-primary py-1 shadow-theme-lg"
          >
            {menu.row.type === "folder" ? (
              <>
                {menuItem("New Subfolder", () => void newSubfolder(menu.row.item as Folder))}
                {menuItem("New Server", () => onAddServer(menu.row.item.id))}
              </>
            ) : (
              <>
                {menuItem("Connect", () => onConnectServer(menu.row.item as Server))}
                {menuItem("Server Info", () => setInfo(menu.row.item as Server))}
                {menuItem("Edit Server", () => onEditServer(menu.row.item as Server))}
              </>
            )}
            <div className="my-1 border-t border-default" />
            {menuItem("Rename", () => setRenaming(menu.row.item.id))}
            {menuItem("Duplicate", () => void duplicateItem(menu.row))}
            <div className="my-1 border-t border-default" />
            {menuItem(
              "Delete",
              () => (menu.row.type === "server" ? setConfirmDelete(menu.row.item) : void removeItem(menu.row)),
              true,
            )}
          </div>
        </>
      )}
      {info && <ServerInfoDialog server={info} onClose={() => setInfo(null)} />}
      {confirmDelete && (
        <ConfirmDialog
          title="Delete Server"
          message={`Delete the server "${confirmDelete.name}" and its stored credentials? This cannot be undone.`}
          confirmText="Delete"
          variant="danger"
          onConfirm={() => void removeItem({ type: "server", item: confirmDelete })}
          onCancel={() => setConfirmDelete(null)}
        />
      )}
    </div>
  );
}

// A drop whose drag began elsewhere in the page carries the item in its data.
function readDragItem(event: DragEvent): DragItem | null {
  try {
    const parsed = JSON.parse(event.dataTransfer.getData("application/x-k5-tree")) as DragItem;
    return (parsed.type === "folder" || parsed.type === "server") && typeof parsed.id === "string" ? parsed : null;
  } catch {
    return null;
  }
}
