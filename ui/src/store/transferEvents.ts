import { useAppStore } from "./appStore";
import type { TransferRecord } from "./types";
import { transferEvents, transferQueue } from "../lib/api/remote";
import type { Unlisten } from "../lib/bridge";
import type { TransferComplete, TransferProgress } from "../lib/contract/events";
import type { TransferQueueEntry } from "../lib/contract/records";
import { parseSpeed } from "../lib/speed";

// The record fields a "transfer-complete" event settles.
export function completionFields(event: TransferComplete): Partial<TransferRecord> {
  if (event.status === "cancelled") return { status: "cancelled" };
  if (event.status === "paused") return { status: "paused" };
  if (event.status === "failed") return { status: "error", error: event.error || "Transfer failed" };
  return { status: "complete", progress: 100 };
}

// How much of the speed shown a new measurement replaces: the core measures every tenth of a second, and
// a bar that follows each measurement jumps; this keeps about the last second's average.
const SPEED_WEIGHT = 0.2;

// A paused record is the queue's to resume; once its entry there ends, the record ends as it did (null: the
// record stays as it is).
export function queueFields(
  entry: TransferQueueEntry,
  before: TransferRecord | undefined,
): Partial<TransferRecord> | null {
  if (before?.status !== "paused") return null;
  if (entry.state === "done") return { status: "complete", progress: 100, transferred: entry.total };
  if (entry.state === "cancelled") return { status: "cancelled" };
  if (entry.state === "failed") return { status: "error", error: entry.error || "Transfer failed" };
  return null;
}

// The record fields a "transfer-progress" event gives: the share done to the byte (the event's own percentage
// is whole), and the speed averaged, its first measurement taken as it is.
export function progressFields(event: TransferProgress, before: TransferRecord | undefined): Partial<TransferRecord> {
  const total = event.total_bytes;
  const progress = total > 0 ? Math.min(100, (event.bytes_transferred / total) * 100) : event.progress;
  const measured = parseSpeed(event.speed);
  const shown = before?.status === "active" ? before.speed : 0;
  const speed = shown > 0 ? shown + (measured - shown) * SPEED_WEIGHT : measured;
  return { progress, transferred: event.bytes_transferred, speed, status: "active" };
}

// The core reports transfer progress for the whole run; the records themselves are made by the file manager.
export function listenForTransfers(): Unlisten {
  const offProgress = transferEvents.onProgress((event) => {
    const store = useAppStore.getState();
    const before = store.transfers.find((t) => t.id === event.transfer_id);
    store.updateTransfer(event.transfer_id, progressFields(event, before));
  });
  const offComplete = transferEvents.onComplete((event) => {
    const store = useAppStore.getState();
    const fields = completionFields(event);
    // The log names the file; the id is the page's own bookkeeping.
    const record = store.transfers.find((t) => t.id === event.transfer_id);
    store.updateTransfer(event.transfer_id, fields);
    if (fields.status === "complete")
      store.addLog("success", record ? `Transfer completed: ${record.filename}` : "Transfer completed");
  });
  const offQueue = transferQueue.onChanged((entry) => {
    const store = useAppStore.getState();
    const fields = queueFields(
      entry,
      store.transfers.find((t) => t.id === entry.id),
    );
    if (fields) store.updateTransfer(entry.id, fields);
  });
  return () => {
    offProgress();
    offComplete();
    offQueue();
  };
}
