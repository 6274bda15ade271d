import { useState, type DragEvent, type KeyboardEvent } from "react";
import { ArrowUp, File, Folder, FolderPlus, Home, Pencil, RefreshCw, Trash2, Download, Upload, Code, ExternalLink } from "lucide-react";
import type { FileEntry } from "../../../lib/contract/records";
import { formatBytes } from "../../../lib/format";
import { SORT_LABELS, sortEntries, type SortOrder } from "./fileRules";

export type PaneSide = "remote" | "local";
export const DRAG_TYPE = "application/x-k5-files";

interface FilePaneProps {
  side: PaneSide;
  title: string;
  path: string;
  entries: FileEntry[];
  loading: boolean;
  error: string | null;
  onNavigate: (path: string) => void;
  onUp: () => void;
  onHome: () => void;
  onRefresh: () => void;
  onTransfer: (entries: FileEntry[]) => void;
  onNewFolder: () => void;
  onRename: (entry: FileEntry) => void;
  onDelete: (entries: FileEntry[]) => void;
  onEdit?: (entry: FileEntry) => void;
  onEditExternally?: (entry: FileEntry) => void;
  // Entries dragged from the other pane were dropped here.
  onDropFrom: (side: PaneSide, entries: FileEntry[]) => void;
}

const btn = "flex items-center gap-1 rounded-lg px-2 py-1 text-xs text-secondary hover:bg-hover disabled:opacity-40";

export function FilePane(p: FilePaneProps) {
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [order, setOrder] = useState<SortOrder>("name-asc");
  const [draft, setDraft] = useState<string | null>(null);
  const [dropping, setDropping] = useState(false);
  const rows = sortEntries(p.entries, order);
  const chosen = rows.filter((e) => selected.has(e.path));
  const navigate = (path: string) => {
    setSelected(new Set());
    p.onNavigate(path);
  };
  const click = (entry: FileEntry, additive: boolean) => {
    setSelected((prev) => {
      const next = new Set(additive ? prev : []);
      if (additive && prev.has(entry.path)) next.delete(entry.path);
      else next.add(entry.path);
      return next;
    });
  };
  const dragStart = (event: DragEvent, entry: FileEntry) => {
    const moving = selected.has(entry.path) ? chosen : [entry];
    event.dataTransfer.setData(DRAG_TYPE, JSON.stringify({ side: p.side, entries: moving }));
    event.dataTransfer.effectAllowed = "copy";
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    setDropping(false);
    const raw = event.dataTransfer.getData(DRAG_TYPE);
    if (!raw) return;
    const { side, entries } = JSON.parse(raw) as { side: PaneSide; entries: FileEntry[] };
    if (side !== p.side) p.onDropFrom(side, entries);
  };
  const pathKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && draft !== null) {
      navigate(draft);
      setDraft(null);
    } else if (event.key === "Escape") setDraft(null);
  };
  const verb = p.side === "remote" ? "Download" : "Upload";
  const editable = chosen.length === 1 && !chosen[0].is_directory ? chosen[0] : null;
  // Ctrl+E opens the one selected file in the built-in editor, Ctrl+Shift+E in the desktop editor.
  const keys = (event: KeyboardEvent<HTMLElement>) => {
    if (!editable || !(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "e") return;
    const open = event.shiftKey ? p.onEditExternally : p.onEdit;
    if (!open) return;
    event.preventDefault();
    open(editable);
  };
  return (
    <section
      data-pane={p.side}
      className="relative flex min-w-0 flex-1 flex-col border-r border-default last:border-r-0"
      onDragOver={(e) => {
        if (e.dataTransfer.types.includes(DRAG_TYPE)) {
          e.preventDefault();
          setDropping(true);
        }
      }}
      onDragLeave={() => setDropping(false)}
      onDrop={drop}
      onKeyDown={keys}
      tabIndex={-1}
    >
      <header className="flex items-center gap-2 border-b border-default px-3 py-2">
        <input
          type="checkbox"
          aria-label="Select all"
          checked={rows.length > 0 && chosen.length === rows.length}
          onChange={(e) => setSelected(new Set(e.target.checked ? rows.map((r) => r.path) : []))}
        />
        <h3 className="text-sm font-semibold text-primary">
          {p.title}
          {chosen.length > 0 && <span className="ml-1 font-normal text-tertiary">({chosen.length} selected)</span>}
        </h3>
        <span className="flex-1" />
        <button type="button" className={btn} title="Home" onClick={() => { setSelected(new Set()); p.onHome(); }}>
          <Home size={14} />
        </button>
        <button type="button" className={btn} title="Up" onClick={() => { setSelected(new Set()); p.onUp(); }}>
          <ArrowUp size={14} />
        </button>
        <button type="button" className={btn} title="Refresh" onClick={p.onRefresh}>
          <RefreshCw size={14} className={p.loading ? "animate-spin" : ""} />
        </button>
      </header>
      <input
        aria-label={`${p.title} path`}
        className="input mx-3 my-2 px-2 py-1 font-mono text-xs"
        value={draft ?? p.path}
        onFocus={() => setDraft(p.path)}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => setDraft(null)}
        onKeyDown={pathKey}
      />
      {p.error && <p className="mx-3 mb-2 rounded bg-red-500/10 px-2 py-1 text-xs text-red-500">{p.error}</p>}
      <ul className="min-h-0 flex-1 overflow-auto px-1" role="listbox" aria-multiselectable>
        {rows.map((entry) => (
          <li
            key={entry.path}
            role="option"
            aria-selected={selected.has(entry.path)}
            data-name={entry.name}
            draggable
            onDragStart={(e) => dragStart(e, entry)}
            onClick={(e) => click(entry, e.ctrlKey || e.metaKey)}
            onDoubleClick={() => entry.is_directory && navigate(entry.path)}
            className={`flex cursor-default items-center gap-2 rounded px-2 py-1 text-sm ${
              selected.has(entry.path) ? "bg-accent/15 text-primary" : "text-secondary hover:bg-hover"
            }`}
          >
            {entry.is_directory ? <Folder size={14} className="text-amber-500" /> : <File size={14} className="text-tertiary" />}
            <span className="min-w-0 flex-1 truncate">{entry.name}</span>
            <span className="w-20 text-right font-mono text-xs text-tertiary">{entry.is_directory ? "" : formatBytes(entry.size)}</span>
          </li>
        ))}
        {!p.loading && rows.length === 0 && !p.error && <li className="px-2 py-4 text-center text-xs text-tertiary">Empty folder</li>}
      </ul>
      <footer className="flex flex-wrap items-center gap-1 border-t border-default px-2 py-1.5">
        <select aria-label="Sort" className="input px-1 py-0.5 text-xs" value={order} onChange={(e) => setOrder(e.target.value as SortOrder)}>
          {Object.entries(SORT_LABELS).map(([value, label]) => (
            <option key={value} value={value}>{label}</option>
          ))}
        </select>
        <button type="button" className={btn} disabled={chosen.length === 0} onClick={() => p.onTransfer(chosen)}>
          {p.side === "remote" ? <Download size={14} /> : <Upload size={14} />} {verb} {chosen.length || ""}
        </button>
        <button type="button" className={btn} onClick={p.onNewFolder}>
          <FolderPlus size={14} /> New Folder
        </button>
        <button type="button" className={btn} disabled={chosen.length !== 1} onClick={() => p.onRename(chosen[0])}>
          <Pencil size={14} /> Rename
        </button>
        {p.onEdit && (
          <button type="button" className={btn} disabled={!editable} title="Edit (Ctrl+E)" onClick={() => editable && p.onEdit?.(editable)}>
            <Code size={14} /> Edit
          </button>
        )}
        {p.onEditExternally && (
          <button
            type="button"
            className={btn}
            disabled={!editable}
            title="Open in the configured editor (Ctrl+Shift+E)"
            onClick={() => editable && p.onEditExternally?.(editable)}
          >
            <ExternalLink size={14} /> Open Externally
          </button>
        )}
        <button type="button" className={`${btn} text-red-500`} disabled={chosen.length === 0} onClick={() => p.onDelete(chosen)}>
          <Trash2 size={14} /> Delete {chosen.length || ""}
        </button>
      </footer>
      {dropping && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center bg-accent/10 text-sm font-medium text-accent">
          Drop to {verb}
        </div>
      )}
    </section>
  );
}
