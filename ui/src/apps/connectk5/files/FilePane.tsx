import { memo, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useDrag } from "react-dnd";
import { useVirtualizer } from "@tanstack/react-virtual";
import {
  ArrowDownUp,
  ArrowUp,
  Code,
  Download,
  ExternalLink,
  File,
  Folder,
  FolderPlus,
  Home,
  Pencil,
  RefreshCw,
  SlidersHorizontal,
  Trash2,
  Upload,
} from "lucide-react";
import { secondaryButton } from "../../../components/ui";
import type { FileEntry } from "../../../lib/contract/records";
import { formatBytes } from "../../../lib/format";
import { footerLabel, SORT_LABELS, type SortOrder } from "./fileRules";
import { RowMenu } from "./RowMenu";
import { FILE_ITEM, usePaneView, type DraggedFile, type PaneView } from "./usePaneView";

export type PaneSide = "remote" | "local";
const ROW_HEIGHT = 30;

export interface FilePaneProps {
  side: PaneSide;
  // Where files dropped on it from the desktop go (see store/desktopDrops); none takes no drops.
  desktopDrop?: { kind: "sftp" | "ftp"; serverId: string } | null;
  path: string;
  entries: FileEntry[];
  loading: boolean;
  error: string | null;
  // Paths of the selected entries; the file manager owns the selection so that it can clear it after a transfer.
  selected: ReadonlySet<string>;
  onSelect: (next: Set<string>) => void;
  // Shown over the pane while a long operation runs on it, with a Cancel button when it can be cancelled.
  busy: string | null;
  onCancelBusy?: (() => void) | null;
  onNavigate: (path: string) => void;
  onUp: () => void;
  onHome: () => void;
  onRefresh: () => void;
  onTransfer: (entries: FileEntry[]) => void;
  onNewFolder: () => void;
  onRename: (entry: FileEntry) => void;
  onDelete: (entries: FileEntry[]) => void;
  // A double click on a file.
  onOpenFile?: (entry: FileEntry) => void;
  onEdit?: (entry: FileEntry) => void;
  onEditExternally?: (entry: FileEntry) => void;
  // An entry dragged from the other pane was dropped here.
  onDropFrom: (entry: FileEntry) => void;
  // A word beside the path about how the pane's files are reached, with its explanation.
  badge?: { text: string; title: string } | null;
}

const btn = "flex items-center gap-1 rounded-lg px-2 py-1 text-xs text-secondary hover:bg-hover disabled:opacity-40";

function PaneHeader({ p, view }: { p: FilePaneProps; view: PaneView }) {
  const { rows, chosen, label } = view;
  const allChosen = rows.length > 0 && chosen.length === rows.length;
  return (
    <header className="flex items-center gap-2 border-b border-default px-3 py-2">
      {rows.length > 0 && (
        <input
          type="checkbox"
          aria-label="Select all"
          title={allChosen ? "Deselect All" : "Select All"}
          checked={allChosen}
          onChange={() => p.onSelect(new Set(allChosen ? [] : rows.map((r) => r.path)))}
        />
      )}
      <h3 className="min-w-0 flex-1 truncate text-sm font-semibold text-primary" title={p.path}>
        {p.badge && (
          <span
            className="mr-2 rounded bg-amber-500/15 px-1.5 py-0.5 text-xs font-medium text-amber-700 dark:text-amber-300"
            title={p.badge.title}
            data-testid="pane-badge"
          >
            {p.badge.text}
          </span>
        )}
        {label}: {p.path}
        {chosen.length > 0 && <span className="ml-1 font-normal text-tertiary">({chosen.length} selected)</span>}
      </h3>
      <button
        type="button"
        className={btn}
        title="Go to Home Directory"
        aria-label="Go to Home Directory"
        onClick={() => {
          p.onSelect(new Set());
          p.onHome();
        }}
      >
        <Home size={14} />
      </button>
      <button
        type="button"
        className={btn}
        title="Up"
        aria-label="Up"
        onClick={() => {
          p.onSelect(new Set());
          p.onUp();
        }}
      >
        <ArrowUp size={14} />
      </button>
      <button type="button" className={btn} title="Refresh" aria-label="Refresh" onClick={p.onRefresh}>
        <RefreshCw size={14} className={p.loading ? "animate-spin" : ""} />
      </button>
    </header>
  );
}

function PaneFilters({ p, view }: { p: FilePaneProps; view: PaneView }) {
  const { draft, setDraft, filter, setFilter, pathKey, label } = view;
  return (
    <div className="flex gap-2 px-3 py-2">
      <input
        aria-label={`${label} path`}
        className="input min-w-0 flex-[3] px-2 py-1 font-mono text-xs"
        value={draft ?? p.path}
        onFocus={() => setDraft(p.path)}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => setDraft(null)}
        onKeyDown={pathKey}
      />
      <input
        aria-label={`Filter ${label.toLowerCase()} files`}
        placeholder="Filter"
        className="input min-w-0 flex-1 px-2 py-1 text-xs"
        value={filter}
        onChange={(e) => setFilter(e.target.value)}
      />
    </div>
  );
}

// The edit menu's items: rename, and the editors this pane offers for the one selected file.
function editItems(p: FilePaneProps, chosen: FileEntry[], editable: FileEntry | null): MenuItem[] {
  const items: MenuItem[] = [{ label: "Rename File", icon: <Pencil size={14} />, act: () => p.onRename(chosen[0]) }];
  if (p.onEdit)
    items.push({
      label: "Open with Built-in Editor",
      icon: <Code size={14} />,
      act: () => editable && p.onEdit?.(editable),
      disabled: !editable,
    });
  if (p.onEditExternally)
    items.push({
      label: "Open with Configured Editor",
      icon: <ExternalLink size={14} />,
      act: () => editable && p.onEditExternally?.(editable),
      disabled: !editable,
    });
  return items;
}

function PaneFooter({ p, view }: { p: FilePaneProps; view: PaneView }) {
  const { chosen, editable, order, setOrder } = view;
  return (
    <footer className="flex flex-wrap items-center gap-1 border-t border-default px-2 py-1.5">
      <MenuButton
        label="Sort files"
        icon={<ArrowDownUp size={14} />}
        items={(Object.entries(SORT_LABELS) as [SortOrder, string][]).map(([value, text]) => ({
          label: text,
          checked: value === order,
          act: () => setOrder(value),
        }))}
      />
      <button type="button" className={btn} disabled={chosen.length === 0} onClick={() => p.onTransfer(chosen)}>
        {p.side === "remote" ? <Download size={14} /> : <Upload size={14} />}
        {footerLabel(p.side === "remote" ? "Download" : "Upload", chosen.length)}
      </button>
      <button type="button" className={btn} onClick={p.onNewFolder}>
        <FolderPlus size={14} /> New Folder
      </button>
      <MenuButton
        label="Edit options"
        icon={<SlidersHorizontal size={14} />}
        disabled={chosen.length !== 1}
        items={editItems(p, chosen, editable)}
      />
      <button
        type="button"
        className={`${btn} text-red-500`}
        disabled={chosen.length === 0 || p.busy !== null}
        onClick={() => p.onDelete(chosen)}
      >
        <Trash2 size={14} /> {footerLabel("Delete", chosen.length)}
      </button>
    </footer>
  );
}

function DropOverlay({ side, over }: { side: PaneSide; over: boolean }) {
  return (
    <div
      data-drop-overlay
      className={`pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-1 border-2 border-dashed border-accent text-accent ${
        over ? "bg-accent/25" : "bg-accent/10"
      }`}
    >
      <p className="text-sm font-semibold">Drop to {side === "remote" ? "Upload" : "Download"}</p>
      <p className="text-xs">Release to transfer the file to {side === "remote" ? "server" : "local system"}</p>
    </div>
  );
}

export function FilePane(p: FilePaneProps) {
  const view = usePaneView(p);
  const { rows, rowActions, menu, setMenu, accepting, over, dropTarget, keys } = view;
  return (
    <section
      ref={(node) => {
        dropTarget(node);
      }}
      data-pane={p.side}
      data-drop-kind={p.desktopDrop?.kind}
      data-drop-server={p.desktopDrop?.serverId}
      data-drop-path={p.desktopDrop ? p.path : undefined}
      className="relative flex min-w-0 flex-1 flex-col border-r border-default last:border-r-0"
      onKeyDown={keys}
      tabIndex={-1}
    >
      <PaneHeader p={p} view={view} />
      <PaneFilters p={p} view={view} />
      {p.error && <p className="mx-3 mb-2 rounded bg-red-500/10 px-2 py-1 text-xs text-red-500">{p.error}</p>}
      <FileList
        path={p.path}
        rows={rows}
        side={p.side}
        selected={p.selected}
        loading={p.loading}
        onClick={rowActions.click}
        onOpen={rowActions.open}
        onMenu={rowActions.menu}
      />
      <PaneFooter p={p} view={view} />
      {menu && (
        <RowMenu menu={menu} onClose={() => setMenu(null)} onEdit={p.onEdit} onEditExternally={p.onEditExternally} />
      )}
      {p.busy && (
        <div
          data-pane-busy
          className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-primary/70 text-sm text-primary"
        >
          {p.busy}
          {p.onCancelBusy && (
            <button type="button" onClick={p.onCancelBusy} className={secondaryButton}>
              Cancel
            </button>
          )}
        </div>
      )}
      {accepting && <DropOverlay side={p.side} over={over} />}
    </section>
  );
}

interface MenuItem {
  label: string;
  act: () => void;
  icon?: ReactNode;
  disabled?: boolean;
  checked?: boolean;
}

// A footer button that opens its menu above itself.
function MenuButton({
  label,
  icon,
  items,
  disabled,
}: {
  label: string;
  icon: ReactNode;
  items: MenuItem[];
  disabled?: boolean;
}) {
  const [open, setOpen] = useState(false);
  return (
    <div className="relative">
      <button
        type="button"
        className={btn}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen(!open)}
      >
        {icon} {label}
      </button>
      {open && (
        <>
          <div className="fixed inset-0 z-40" onClick={() => setOpen(false)} />
          <div
            role="menu"
            aria-label={label}
            className="absolute bottom-full left-0 z-50 mb-1 min-w-52 rounded-xl border border-default bg-primary py-1 shadow-theme-lg"
          >
            {items.map((item) => (
              <button
                key={item.label}
                type="button"
                role={item.checked === undefined ? "menuitem" : "menuitemradio"}
                aria-checked={item.checked}
                disabled={item.disabled}
                className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-hover disabled:opacity-40 ${item.checked ? "text-accent" : "text-primary"}`}
                onClick={() => {
                  setOpen(false);
                  item.act();
                }}
              >
                {item.icon}
                {item.label}
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}

interface FileListProps {
  path: string;
  rows: FileEntry[];
  side: PaneSide;
  selected: ReadonlySet<string>;
  loading: boolean;
  onClick: (entry: FileEntry, additive: boolean) => void;
  onOpen: (entry: FileEntry) => void;
  onMenu: (entry: FileEntry, x: number, y: number) => void;
}

// Only the rows in view (and a few around them) are in the page, so a folder of any size scrolls freely.
function FileList({ path, rows, side, selected, loading, onClick, onOpen, onMenu }: FileListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  // The virtualizer hands out fresh measurements each render, so this component is left to plain React.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtual = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
    getItemKey: (index) => rows[index].path,
  });
  // Another folder starts at the top (a reload of the same folder while transfers run keeps the place).
  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [path]);
  if (rows.length === 0) {
    return (
      <div className="flex min-h-0 flex-1 items-start justify-center px-2 py-4 text-xs text-tertiary">
        {loading ? "Loading files..." : "No files or folders"}
      </div>
    );
  }
  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-auto px-1" role="listbox" aria-multiselectable>
      <div className="relative w-full" style={{ height: virtual.getTotalSize() }}>
        {virtual.getVirtualItems().map((item) => {
          const entry = rows[item.index];
          return (
            <FileRow
              key={item.key}
              entry={entry}
              side={side}
              top={item.start}
              selected={selected.has(entry.path)}
              onClick={onClick}
              onOpen={onOpen}
              onMenu={onMenu}
            />
          );
        })}
      </div>
    </div>
  );
}

interface FileRowProps {
  entry: FileEntry;
  side: PaneSide;
  top: number;
  selected: boolean;
  onClick: (entry: FileEntry, additive: boolean) => void;
  onOpen: (entry: FileEntry) => void;
  onMenu: (entry: FileEntry, x: number, y: number) => void;
}

const FileRow = memo(function FileRow({ entry, side, top, selected, onClick, onOpen, onMenu }: FileRowProps) {
  const [{ dragging }, dragSource] = useDrag(
    () => ({
      type: FILE_ITEM,
      item: { file: entry, sourcePane: side } satisfies DraggedFile,
      collect: (monitor) => ({ dragging: monitor.isDragging() }),
    }),
    [entry, side],
  );
  return (
    <div
      ref={(node) => {
        dragSource(node);
      }}
      role="option"
      aria-selected={selected}
      data-name={entry.name}
      style={{ transform: `translateY(${top}px)`, height: ROW_HEIGHT }}
      onClick={(e) => onClick(entry, e.ctrlKey || e.metaKey)}
      onDoubleClick={() => onOpen(entry)}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(entry, e.clientX, e.clientY);
      }}
      className={`absolute top-0 left-0 flex w-full cursor-default items-center gap-2 rounded px-2 text-sm ${dragging ? "opacity-50" : ""} ${
        selected ? "bg-accent/15 text-primary" : "text-secondary hover:bg-hover"
      }`}
    >
      <input
        type="checkbox"
        aria-label={`Select ${entry.name}`}
        checked={selected}
        onClick={(e) => {
          e.stopPropagation();
          onClick(entry, true);
        }}
        onChange={() => {}}
      />
      {entry.is_directory ? (
        <Folder size={14} className="text-[#2472c8]" />
      ) : (
        <File size={14} className="text-tertiary" />
      )}
      <span className="min-w-0 flex-1 truncate">{entry.name}</span>
      <span className="w-20 text-right font-mono text-xs text-tertiary">
        {entry.is_directory ? "" : formatBytes(entry.size)}
      </span>
      <span className="hidden w-36 truncate text-right text-xs text-tertiary xl:inline">{entry.modified}</span>
    </div>
  );
});
