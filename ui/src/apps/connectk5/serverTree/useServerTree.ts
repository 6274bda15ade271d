import { useEffect, useMemo, useRef, useState } from "react";
import { useTreeKeyboard } from "../../../hooks/useTreeKeyboard";
import { filterTree, type TreeView } from "../../../lib/serverTree";
import { treeRows } from "../../../lib/treeKeyboard";
import { useAppStore } from "../../../store/appStore";
import { useExpandedFolders } from "../../../store/expandedFolders";
import { createSubfolder, renameItem, type InventoryItem } from "../../../store/inventory";
import type { Folder, Server } from "../../../store/types";
import type { TreeRowsContext } from "../ServerTreeRows";
import { useTreeDrag } from "./useTreeDrag";
import { useMenuEscape, useTreeMenu } from "./useTreeMenu";
import { noteServerClick } from "../serverDoubleClick";

interface TreeOwner {
  onConnectServer: (server: Server) => void;
  searchTriggered: boolean;
  onSearchFocused: () => void;
}

// The server tree's state: the search, what is open, renamed, dragged, and the row menu; `tree` is what the
// rows are drawn from.
export function useServerTree({ onConnectServer, searchTriggered, onSearchFocused }: TreeOwner) {
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  const { expanded, toggle, setExpanded } = useExpandedFolders();
  const [query, setQuery] = useState("");
  const [renaming, setRenaming] = useState<string | null>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  const searching = query.trim() !== "";
  const view: TreeView = useMemo(
    () => filterTree(folders, servers, query, expanded),
    [folders, servers, query, expanded],
  );
  const rows = useMemo(() => treeRows(folders, servers, view), [folders, servers, view]);
  const drag = useTreeDrag(folders);
  const menu = useTreeMenu();
  const activate = (row: InventoryItem) => (row.type === "server" ? onConnectServer(row.item) : toggle(row.item.id));
  const keyboard = useTreeKeyboard(rows, searching, renaming !== null, {
    activate,
    expand: setExpanded,
    rename: setRenaming,
    menu: menu.openUnder,
  });
  useMenuEscape(menu.menu, menu.close, keyboard.focusElement);

  useEffect(() => {
    if (!searchTriggered) return;
    searchBox.current?.focus();
    searchBox.current?.select();
    onSearchFocused();
  }, [searchTriggered, onSearchFocused]);

  const commitRename = (row: InventoryItem, value: string) => {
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
  const tree: TreeRowsContext = {
    folders,
    servers,
    view,
    renaming,
    drag: drag.drag,
    dropOver: drag.dropOver,
    rowProps: keyboard.rowProps,
    startDrag: drag.startDrag,
    endDrag: drag.endDrag,
    dragOverFolder: drag.setDropOver,
    leaveFolder: drag.leaveFolder,
    dropOnFolder: drag.dropOn,
    openMenu: menu.openMenu,
    connect: (server: Server) => {
      noteServerClick(server);
      onConnectServer(server);
    },
    toggle,
    commitRename,
    cancelRename: () => setRenaming(null),
  };
  return { tree, query, setQuery, searching, searchBox, keyboard, drag, menu, setRenaming, newSubfolder };
}
