import { ArrowDown, ArrowUp, Ban, CircleCheck, CircleX, Loader, Pause, X } from "lucide-react";
import { formatBytes, formatRate } from "../lib/format";
import { isRunning } from "../store/slices/transfers";
import { cancelTransfer, clearFinishedTransfers, clearTransfer } from "../store/transfers";
import type { TransferRecord } from "../store/types";

function StatusIcon({ status }: { status: TransferRecord["status"] }) {
  if (status === "complete") return <CircleCheck size={16} className="text-green-500" />;
  if (status === "error") return <CircleX size={16} className="text-red-500" />;
  if (status === "cancelled") return <Ban size={16} className="text-tertiary" />;
  if (status === "paused") return <Pause size={16} className="text-amber-500" />;
  return <Loader size={16} className="animate-spin text-accent" />;
}

// One transfer: its file, its progress while it runs, and how it ended.
function TransferItem({ transfer }: { transfer: TransferRecord }) {
  const running = isRunning(transfer);
  return (
    <li
      data-transfer-id={transfer.id}
      data-status={transfer.status}
      className="rounded-xl border border-default bg-secondary px-4 py-3"
    >
      <div className="flex items-center gap-2.5">
        <StatusIcon status={transfer.status} />
        {transfer.direction === "download" ? (
          <ArrowDown size={14} className="text-tertiary" />
        ) : (
          <ArrowUp size={14} className="text-tertiary" />
        )}
        <span className="min-w-0 flex-1 truncate text-sm font-medium text-primary">{transfer.filename}</span>
        <span className="text-xs text-tertiary">{formatBytes(transfer.size)}</span>
        <button
          type="button"
          title={running ? "Cancel transfer" : "Clear transfer"}
          aria-label={running ? "Cancel transfer" : "Clear transfer"}
          onClick={() => (running ? void cancelTransfer(transfer.id) : clearTransfer(transfer.id))}
          className="rounded p-1 text-tertiary hover:bg-hover hover:text-primary"
        >
          <X size={14} />
        </button>
      </div>
      {running && (
        <div className="mt-2">
          <div className="h-1.5 overflow-hidden rounded-full bg-tertiary">
            <div className="h-full rounded-full bg-accent transition-all" style={{ width: `${transfer.progress}%` }} />
          </div>
          <div className="mt-1 flex justify-between font-mono text-xs text-tertiary">
            <span>
              {transfer.progress.toFixed(1)}% · {formatRate(transfer.speed)}
            </span>
            <span>
              {formatBytes(transfer.transferred)} / {formatBytes(transfer.size)}
            </span>
          </div>
        </div>
      )}
      {transfer.status === "complete" && (
        <p className="mt-1 text-xs text-green-600 dark:text-green-400">Transfer complete</p>
      )}
      {transfer.status === "cancelled" && <p className="mt-1 text-xs text-tertiary">Transfer cancelled</p>}
      {transfer.status === "paused" && <p className="mt-1 text-xs text-tertiary">Paused: resume it in Transfer-K5</p>}
      {transfer.status === "error" && (
        <p className="mt-1 text-xs break-words text-red-500">{transfer.error || "Transfer failed"}</p>
      )}
    </li>
  );
}

// Cancel stops the transfer in the core; Clear only takes a finished record off the list.
export function TransferList({ transfers }: { transfers: TransferRecord[] }) {
  if (transfers.length === 0) return null;
  const finished = transfers.some((t) => !isRunning(t));
  return (
    <div data-transfer-list>
      <div className="mb-3 flex items-center gap-2">
        <h3 className="flex-1 text-sm font-semibold text-primary">File Transfers ({transfers.length})</h3>
        {finished && (
          <button
            type="button"
            className="rounded px-2 py-0.5 text-xs text-secondary hover:bg-hover"
            onClick={clearFinishedTransfers}
          >
            Clear finished
          </button>
        )}
      </div>
      <ul className="space-y-2">
        {transfers.map((transfer) => (
          <TransferItem key={transfer.id} transfer={transfer} />
        ))}
      </ul>
    </div>
  );
}
