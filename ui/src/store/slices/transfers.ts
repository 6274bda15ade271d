import type { TransferRecord } from "../types";
import type { Slice } from "./slice";

export interface TransfersSlice {
  transfers: TransferRecord[];
  addTransfer: (record: TransferRecord) => void;
  updateTransfer: (id: string, fields: Partial<TransferRecord>) => void;
  removeTransfer: (id: string) => void;
  // Takes every finished record (complete, failed, cancelled) off the list.
  clearFinishedTransfers: () => void;
}

export const isRunning = (t: Pick<TransferRecord, "status">): boolean =>
  t.status === "pending" || t.status === "active";

export const activeTransferCount = (state: { transfers: TransferRecord[] }): number =>
  state.transfers.filter(isRunning).length;

export const initialTransfers = (): Pick<TransfersSlice, "transfers"> => ({ transfers: [] });

export const transfersSlice: Slice<TransfersSlice> = (set) => ({
  ...initialTransfers(),
  addTransfer: (record) => set((state) => ({ transfers: [...state.transfers, record] })),
  // An update for a record the page does not hold changes nothing; a finished record keeps its outcome
  // (a late progress event must not turn a cancelled transfer back into a running one).
  updateTransfer: (id, fields) =>
    set((state) => {
      const current = state.transfers.find((t) => t.id === id);
      if (!current || (!isRunning(current) && fields.status && isRunning({ status: fields.status }))) return state;
      return { transfers: state.transfers.map((t) => (t === current ? { ...t, ...fields } : t)) };
    }),
  removeTransfer: (id) => set((state) => ({ transfers: state.transfers.filter((t) => t.id !== id) })),
  clearFinishedTransfers: () => set((state) => ({ transfers: state.transfers.filter(isRunning) })),
});
