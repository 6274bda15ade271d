import { useAppStore } from "./appStore";
import type { TransferRecord } from "./types";
import { transferEvents } from "../lib/api/remote";
import type { Unlisten } from "../lib/bridge";
import type { TransferComplete } from "../lib/contract/events";
import { parseSpeed } from "../lib/speed";

// The record fields a "transfer-complete" event settles.
export function completionFields(event: TransferComplete): Partial<TransferRecord> {
  if (event.status === "cancelled") return { status: "cancelled" };
  if (event.status === "failed") return { status: "error", error: event.error || "Transfer failed" };
  return { status: "complete", progress: 100 };
}

// The core reports transfer progress for the whole run; the records themselves are made by the file manager.
export function listenForTransfers(): Unlisten {
  const offProgress = transferEvents.onProgress((event) => {
    useAppStore.getState().updateTransfer(event.transfer_id, {
      progress: event.progress,
      transferred: event.bytes_transferred,
      speed: parseSpeed(event.speed),
      status: "active",
    });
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
  return () => {
    offProgress();
    offComplete();
  };
}
