import { useDeferredValue, useMemo, useState, type KeyboardEvent } from "react";
import { useDrop } from "react-dnd";
import { useLatest } from "../../../hooks/useLatest";
import type { FileEntry } from "../../../lib/contract/records";
import type { FilePaneProps, PaneSide } from "./FilePane";
import { clickedSelection, sortEntries, type SortOrder } from "./fileRules";
import type { RowMenuState } from "./RowMenu";

export const FILE_ITEM = "file";

// What a row carries while it is dragged to the other pane.
export interface DraggedFile {
  file: FileEntry;
  sourcePane: PaneSide;
}

// A pane's own view of its folder: the order, the filter, the path being typed, the row menu, and the rows
// that follow from them; the listing and the selection belong to the file manager.
export function usePaneView(p: FilePaneProps) {
  const [order, setOrder] = useState<SortOrder>("name-asc");
  const [filter, setFilter] = useState("");
  const [draft, setDraft] = useState<string | null>(null);
  const [menu, setMenu] = useState<RowMenuState | null>(null);
  const deferredFilter = useDeferredValue(filter.trim().toLowerCase());
  const sorted = useMemo(() => sortEntries(p.entries, order), [p.entries, order]);
  const rows = useMemo(
    () => (deferredFilter ? sorted.filter((e) => e.name.toLowerCase().includes(deferredFilter)) : sorted),
    [sorted, deferredFilter],
  );
  const chosen = useMemo(() => rows.filter((e) => p.selected.has(e.path)), [rows, p.selected]);
  // Row callbacks are made once and read the newest props when called, so a row redraws only when its
  // entry or its selection changes.
  const latest = useLatest(p);
  const [rowActions] = useState(() => {
    const navigate = (path: string) => {
      latest.current.onSelect(new Set());
      latest.current.onNavigate(path);
    };
    return {
      navigate,
      click: (entry: FileEntry, additive: boolean) =>
        latest.current.onSelect(clickedSelection(latest.current.selected, entry.path, additive)),
      open: (entry: FileEntry) => (entry.is_directory ? navigate(entry.path) : latest.current.onOpenFile?.(entry)),
      menu: (entry: FileEntry, x: number, y: number) => !entry.is_directory && setMenu({ entry, x, y }),
    };
  });

  const [{ accepting, over }, dropTarget] = useDrop(
    () => ({
      accept: FILE_ITEM,
      canDrop: (item: DraggedFile) => item.sourcePane !== p.side,
      drop: (item: DraggedFile) => latest.current.onDropFrom(item.file),
      collect: (monitor) => ({ accepting: monitor.canDrop(), over: monitor.isOver() && monitor.canDrop() }),
    }),
    [p.side],
  );
  const pathKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && draft !== null) {
      if (draft.trim() && draft.trim() !== p.path) rowActions.navigate(draft.trim());
      setDraft(null);
    } else if (event.key === "Escape") setDraft(null);
  };
  const editable = chosen.length === 1 && !chosen[0].is_directory ? chosen[0] : null;
  // Ctrl+Shift+E opens the one selected file in the built-in editor, Ctrl+E in the configured editor.
  const keys = (event: KeyboardEvent<HTMLElement>) => {
    if (!editable || !(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "e") return;
    event.preventDefault();
    (event.shiftKey ? p.onEdit : p.onEditExternally)?.(editable);
  };
  const label = p.side === "remote" ? "Remote" : "Local";
  return {
    order,
    setOrder,
    filter,
    setFilter,
    draft,
    setDraft,
    menu,
    setMenu,
    rows,
    chosen,
    rowActions,
    accepting,
    over,
    dropTarget,
    pathKey,
    editable,
    keys,
    label,
  };
}

export type PaneView = ReturnType<typeof usePaneView>;
