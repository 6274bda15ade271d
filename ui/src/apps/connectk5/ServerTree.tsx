import { FolderMarksDialog } from "./FolderMarksDialog";
import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { FileDown, FileInput, FolderPlus, Plus, Search } from "lucide-react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { useTreeKeyboard } from "../../hooks/useTreeKeyboard";
import { shell } from "../../lib/bridge";
import { isMac } from "../../lib/platform";
import { clampMenu, dropTarget, filterTree, type DragItem, type TreeView } from "../../lib/serverTree";
import { treeRows } from "../../lib/treeKeyboard";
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
import { noteServerClick } from "./serverDoubleClick";
import { ServerInfoDialog } from "./ServerInfoDialog";
import { SshConfigImportDialog } from "./SshConfigImportDialog";
import { ToolImportDialog } from "./ToolImportDialog";
import { FolderRow, ServerRow, rootFolders, rootServers, setDragImage, type TreeRowsContext } from "./ServerTreeRows";

export interface ServerTreeProps {
  onConnectServer: (server: Server) => void;
  onAddServer: (folderId?: string | null) => void;
  onEditServer: (server: Server) => void;
  onAddFolder: () => void;
  searchTriggered: boolean;
  onSearchFocused: () => void;
}

type RowRef = InventoryItem;

export function ServerTree({
  onConnectServer,
  onAddServer,
  onEditServer,
  onAddFolder,
  searchTriggered,
  onSearchFocused,
}: ServerTreeProps) {
  const [importingConfig, setImportingConfig] = useState(false);
  const [importPath, setImportPath] = useState<string | null>(null);
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  const { expanded, toggle, setExpanded } = useExpandedFolders();
  const [query, setQuery] = useState("");
  const [marking, setMarking] = useState<Folder | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; row: RowRef } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [drag, setDrag] = useState<DragItem | null>(null);
  const [dropOver, setDropOver] = useState<string | null>(null);
  const [info, setInfo] = useState<Server | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<Server | null>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  const menuElement = useRef<HTMLDivElement>(null);

  const searching = query.trim() !== "";
  const view: TreeView = useMemo(
    () => filterTree(folders, servers, query, expanded),
    [folders, servers, query, expanded],
  );
  const rows = useMemo(() => treeRows(folders, servers, view), [folders, servers, view]);

  // ---- actions ----------------------------------------------------------------------------------------
  const chooseImportFile = async () => {
    const picked = await shell.dialog.open({ multiple: false, title: "Import Sessions From Another Tool" });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (path) setImportPath(path);
  };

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

  const activate = (row: RowRef) => {
    if (row.type === "server") onConnectServer(row.item);
    else toggle(row.item.id);
  };

  const keyboard = useTreeKeyboard(rows, searching, renaming !== null, {
    activate,
    expand: setExpanded,
    rename: setRenaming,
    // The context-menu key (or Shift+F10): the row's menu, under the row.
    menu: (row, element) => {
      const box = element.getBoundingClientRect();
      setMenu({ ...clampMenu(box.left + 24, box.bottom, window.innerWidth, window.innerHeight), row });
    },
  });

  const { focusElement } = keyboard;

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
      focusElement(menu.row.item.id);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [menu, focusElement]);

  // An opened menu takes the focus on its first entry, so the keyboard can go on in it.
  useEffect(() => {
    if (menu) menuElement.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [menu]);

  const tree: TreeRowsContext = {
    folders,
    servers,
    view,
    renaming,
    drag,
    dropOver,
    rowProps: keyboard.rowProps,
    startDrag: (event, item, name) => {
      event.dataTransfer.effectAllowed = "move";
      event.dataTransfer.setData("application/x-k5-tree", JSON.stringify(item));
      setDragImage(event, name);
      setDrag(item);
    },
    endDrag: () => {
      setDrag(null);
      setDropOver(null);
    },
    dragOverFolder: setDropOver,
    leaveFolder: (id) => setDropOver((at) => (at === id ? null : at)),
    dropOnFolder: (event, id) => {
      const item = drag ?? readDragItem(event);
      if (item) moveTo(item, id);
    },
    openMenu,
    connect: (server) => {
      noteServerClick(server);
      onConnectServer(server);
    },
    toggle,
    commitRename,
    cancelRename: () => setRenaming(null),
  };
  const topFolders = rootFolders(tree);
  const topServers = rootServers(tree);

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
            onKeyDown={keyboard.onSearchKey}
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
          <button
            type="button"
            title="Import from PuTTY, MobaXterm, SecureCRT, Remmina or CSV"
            aria-label="Import from Another Tool"
            onClick={() => void chooseImportFile()}
            className="flex items-center justify-center rounded-lg border border-default px-2 py-1.5 text-primary hover:bg-hover"
          >
            <FileInput size={14} />
          </button>
        </div>
        {importingConfig && <SshConfigImportDialog onClose={() => setImportingConfig(false)} />}
        {importPath && <ToolImportDialog path={importPath} onClose={() => setImportPath(null)} />}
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
        {topFolders.length + topServers.length === 0 ? (
          <div className="px-4 py-8 text-center text-sm text-tertiary">
            <p className="font-medium text-secondary">{searching ? "No servers found" : "No servers yet"}</p>
            <p className="mt-1 text-xs">
              {searching ? "Try a different search" : 'Click "Server" to add your first server'}
            </p>
          </div>
        ) : (
          <>
            {topFolders.map((f) => (
              <FolderRow key={f.id} tree={tree} folder={f} depth={0} trail={new Set()} />
            ))}
            {topServers.map((s) => (
              <ServerRow key={s.id} tree={tree} server={s} depth={0} />
            ))}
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
                {menuItem("Colour and Label...", () => setMarking(menu.row.item as Folder))}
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
      {marking && <FolderMarksDialog folder={marking} onClose={() => setMarking(null)} />}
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
