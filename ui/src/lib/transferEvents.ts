import { useAppStore } from "../store/appStore";
import { listen, type Unlisten } from "./bridge";
import { parseSpeed } from "./speed";

interface TransferProgress {
  transfer_id: string;
  progress: number;
  bytes_transferred: number;
  speed: string;
}

interface TransferComplete {
  transfer_id: string;
}

// The core reports transfer progress for the whole run; the records themselves are made by the file manager.
export function listenForTransfers(): Unlisten {
  const offProgress = listen<TransferProgress>("transfer-progress", (event) => {
    useAppStore.getState().updateTransfer(event.transfer_id, {
      progress: event.progress,
      transferred: event.bytes_transferred,
      speed: parseSpeed(event.speed),
      status: "active",
    });
  });
  const offComplete = listen<TransferComplete>("transfer-complete", (event) => {
    const store = useAppStore.getState();
    store.updateTransfer(event.transfer_id, { status: "complete", progress: 100 });
    store.addLog("success", `Transfer completed: ${event.transfer_id}`);
  });
  return () => {
    offProgress();
    offComplete();
  };
}
