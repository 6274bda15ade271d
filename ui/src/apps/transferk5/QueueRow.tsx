import { ArrowRight, Ban, CircleCheck, CircleX, Clock, Loader, Pause, Play, RotateCcw, X } from "lucide-react";
import type { TransferQueueEntry } from "../../lib/contract/records";
import { formatBytes, formatRate } from "../../lib/format";
import { useAppStore } from "../../store/appStore";
import { queueAction, type QueueAction } from "../../store/transferQueue";
import { durationText, endpointText } from "./endpoints";
import { plainErrorText } from "../../lib/errors";

const STATE_LABEL: Record<TransferQueueEntry["state"], string> = {
  waiting: "Waiting",
  running: "Running",
  paused: "Paused",
  done: "Done",
  failed: "Failed",
  cancelled: "Cancelled",
};

function StateIcon({ state }: { state: TransferQueueEntry["state"] }) {
  if (state === "done") return <CircleCheck size={16} className="text-green-500" />;
  if (state === "failed") return <CircleX size={16} className="text-red-500" />;
  if (state === "cancelled") return <Ban size={16} className="text-tertiary" />;
  if (state === "paused") return <Pause size={16} className="text-amber-500" />;
  if (state === "waiting") return <Clock size={16} className="text-tertiary" />;
  return <Loader size={16} className="animate-spin text-accent" />;
}

// The actions an entry takes in its state.
function actionsOf(entry: TransferQueueEntry): { action: QueueAction; label: string; icon: typeof Pause }[] {
  const out: { action: QueueAction; label: string; icon: typeof Pause }[] = [];
  const live = entry.state === "running" || entry.state === "waiting";
  if (live && entry.canPause) out.push({ action: "pause", label: "Pause", icon: Pause });
  if (entry.state === "paused") out.push({ action: "resume", label: "Resume", icon: Play });
  if (entry.state === "failed" || entry.state === "cancelled")
    out.push({ action: "retry", label: "Retry", icon: RotateCcw });
  if (live || entry.state === "paused") out.push({ action: "cancel", label: "Cancel", icon: X });
  return out;
}

export function QueueRow({ entry }: { entry: TransferQueueEntry }) {
  const servers = useAppStore((s) => s.servers);
  const share = entry.total > 0 ? Math.min(100, (entry.bytes / entry.total) * 100) : 0;
  const showProgress = entry.state === "running" || entry.state === "paused";
  return (
    <li
      data-queue-entry={entry.id}
      data-state={entry.state}
      className="rounded-xl border border-default bg-secondary px-4 py-3"
    >
      <div className="flex items-center gap-2.5">
        <StateIcon state={entry.state} />
        <span className="min-w-0 flex-1 truncate text-sm text-primary" title={endpointText(entry.source, servers)}>
          {endpointText(entry.source, servers)}
          <ArrowRight size={12} className="mx-1.5 inline text-tertiary" />
          {endpointText(entry.destination, servers)}
        </span>
        <span className="text-xs text-tertiary" data-state-label>
          {STATE_LABEL[entry.state]}
        </span>
        {actionsOf(entry).map(({ action, label, icon: Icon }) => (
          <button
            key={action}
            type="button"
            title={label}
            aria-label={label}
            onClick={() => void queueAction(action, entry.id)}
            className="rounded p-1 text-tertiary hover:bg-hover hover:text-primary"
          >
            <Icon size={14} />
          </button>
        ))}
      </div>
      {showProgress && (
        <div className="mt-2">
          <div className="h-1.5 overflow-hidden rounded-full bg-tertiary">
            <div className="h-full rounded-full bg-accent transition-all" style={{ width: `${share}%` }} />
          </div>
        </div>
      )}
      <div className="mt-1 flex justify-between gap-3 font-mono text-xs text-tertiary">
        <span>
          {formatBytes(entry.bytes)} / {formatBytes(entry.total)}
          {entry.state === "running" && ` · ${formatRate(entry.speed)}`}
          {entry.state === "running" && entry.etaSeconds !== null && ` · ${durationText(entry.etaSeconds)} left`}
        </span>
        <span>{entry.origin === "queue" ? "" : entry.origin}</span>
      </div>
      {entry.error && (
        <p className={`mt-1 text-xs break-words ${entry.retryAt ? "text-amber-500" : "text-red-500"}`} data-error>
          {plainErrorText(entry.error)}
          {entry.retryAt && ` · next try at ${new Date(entry.retryAt).toLocaleTimeString()}`}
        </p>
      )}
    </li>
  );
}
