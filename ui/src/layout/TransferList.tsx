import { ArrowDown, ArrowUp, CircleCheck, CircleX, Loader, X } from "lucide-react";
import { formatBytes, formatRate } from "../lib/format";
import { useAppStore } from "../store/appStore";
import type { TransferRecord } from "../store/types";

function StatusIcon({ status }: { status: TransferRecord["status"] }) {
  if (status === "complete") return <CircleCheck size={16} className="text-green-500" />;
  if (status === "error") return <CircleX size={16} className="text-red-500" />;
  return <Loader size={16} className="animate-spin text-accent" />;
}

// Removing a record only takes it off the list; a running transfer goes on in the core.
export function TransferList({ transfers }: { transfers: TransferRecord[] }) {
  const removeTransfer = useAppStore((state) => state.removeTransfer);
  if (transfers.length === 0) return null;
  return (
    <div>
      <h3 className="mb-3 text-sm font-semibold text-primary">File Transfers ({transfers.length})</h3>
      <ul className="space-y-2">
        {transfers.map((transfer) => {
          const running = transfer.status === "pending" || transfer.status === "active";
          return (
            <li key={transfer.id} className="rounded-xl border border-default bg-secondary px-4 py-3">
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
                  onClick={() => removeTransfer(transfer.id)}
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
              {transfer.status === "complete" && <p className="mt-1 text-xs text-green-600 dark:text-green-400">Transfer complete</p>}
              {transfer.status === "error" && (
                <p className="mt-1 text-xs break-words text-red-500">{transfer.error || "Transfer failed"}</p>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
