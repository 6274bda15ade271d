import type { TransferQueueEntry, TransferQueueSettings } from "../../lib/contract/records";
import type { Slice } from "./slice";

// The core's transfer queue as last loaded, kept current by its events.
export interface TransferQueueSlice {
  queueEntries: TransferQueueEntry[];
  queueSettings: TransferQueueSettings | null;
  setQueue: (entries: TransferQueueEntry[], settings: TransferQueueSettings) => void;
  setQueueSettings: (settings: TransferQueueSettings) => void;
  // A new entry goes to the end; a known one is replaced where it stands.
  putQueueEntry: (entry: TransferQueueEntry) => void;
  dropQueueEntries: (ids: string[]) => void;
}

export const initialTransferQueue = (): Pick<TransferQueueSlice, "queueEntries" | "queueSettings"> => ({
  queueEntries: [],
  queueSettings: null,
});

export const transferQueueSlice: Slice<TransferQueueSlice> = (set) => ({
  ...initialTransferQueue(),
  setQueue: (queueEntries, queueSettings) => set({ queueEntries, queueSettings }),
  setQueueSettings: (queueSettings) => set({ queueSettings }),
  putQueueEntry: (entry) =>
    set((state) => {
      const at = state.queueEntries.findIndex((e) => e.id === entry.id);
      if (at < 0) return { queueEntries: [...state.queueEntries, entry] };
      const queueEntries = state.queueEntries.slice();
      queueEntries[at] = entry;
      return { queueEntries };
    }),
  dropQueueEntries: (ids) => set((state) => ({ queueEntries: state.queueEntries.filter((e) => !ids.includes(e.id)) })),
});
