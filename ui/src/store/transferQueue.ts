import { transferQueue } from "../lib/api/remote";
import type { Unlisten } from "../lib/bridge";
import type { TransferEndpoint, TransferQueueSettings } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { useAppStore } from "./appStore";

// The actions on the core's transfer queue: the core owns every entry; the page loads them, follows their
// events and asks for changes. A failed request is a toast.

const get = useAppStore.getState;

async function attempt<T>(what: string, call: () => Promise<T>): Promise<T | undefined> {
  try {
    return await call();
  } catch (error) {
    get().addToast("error", `${what}: ${errorText(error)}`);
    return undefined;
  }
}

export async function loadQueue(): Promise<void> {
  const queue = await attempt("Failed to load the transfer queue", () => transferQueue.list());
  if (queue) get().setQueue(queue.entries, queue.settings);
}

export const enqueueTransfer = (source: TransferEndpoint, destination: TransferEndpoint, folder: boolean) =>
  attempt("Failed to queue the transfer", () => transferQueue.add(source, destination, folder));

export type QueueAction = "pause" | "resume" | "retry" | "cancel";
const ACTION_WORDS: Record<QueueAction, string> = {
  pause: "pause",
  resume: "resume",
  retry: "retry",
  cancel: "cancel",
};

export const queueAction = (action: QueueAction, id: string) =>
  attempt(`Failed to ${ACTION_WORDS[action]} the transfer`, () => transferQueue[action](id));

export async function clearQueueHistory(): Promise<void> {
  await attempt("Failed to clear the history", () => transferQueue.clear());
}

export async function saveQueueSettings(settings: TransferQueueSettings): Promise<void> {
  const saved = await attempt("Failed to save the transfer settings", () => transferQueue.saveSettings(settings));
  if (saved) get().setQueueSettings(saved);
}

// The core's word on every entry, whichever page is shown.
export function listenForQueue(): Unlisten {
  const offChanged = transferQueue.onChanged((entry) => get().putQueueEntry(entry));
  const offRemoved = transferQueue.onRemoved(({ ids }) => get().dropQueueEntries(ids));
  return () => {
    offChanged();
    offRemoved();
  };
}
