import { useAppStore } from "./appStore";
import { transferEvents } from "../lib/api/remote";
import type { Unlisten } from "../lib/bridge";
import { parseSpeed } from "../lib/speed";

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
    store.updateTransfer(event.transfer_id, { status: "complete", progress: 100 });
    store.addLog("success", `Transfer completed: ${event.transfer_id}`);
  });
  return () => {
    offProgress();
    offComplete();
  };
}
