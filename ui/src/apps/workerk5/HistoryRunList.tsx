import type { WorkerHistoryEntry } from "../../lib/contract/records";

interface Props {
  entries: WorkerHistoryEntry[];
  openId: string | null;
  onOpen: (id: string) => void;
}

// The runs found, newest first as the core gives them, each with when it ran and how many hosts did well.
export function HistoryRunList({ entries, openId, onOpen }: Props) {
  return (
    <ul className="min-h-0 flex-1 overflow-auto rounded border border-default">
      {entries.length === 0 && <li className="p-3 text-sm text-secondary">No runs found.</li>}
      {entries.map((e) => (
        <li
          key={e.id}
          data-history-run={e.label || e.text}
          aria-selected={openId === e.id}
          className={`cursor-pointer border-b border-default p-2 text-sm ${openId === e.id ? "bg-accent-light" : "hover:bg-secondary"}`}
          onClick={() => onOpen(e.id)}
        >
          <p className="truncate font-medium">{e.label || e.text.split("\n")[0]}</p>
          <p className="text-xs text-tertiary">
            {new Date(e.startedAt).toLocaleString()} · {e.summary.ok} ok
            {e.summary.total - e.summary.ok > 0 && ` · ${e.summary.total - e.summary.ok} not`} of {e.summary.total}
          </p>
        </li>
      ))}
    </ul>
  );
}
