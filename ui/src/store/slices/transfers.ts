import type { TransferRecord } from "../types";
import type { Slice } from "./slice";

export interface TransfersSlice {
  transfers: TransferRecord[];
  addTransfer: (record: TransferRecord) => void;
  updateTransfer: (id: string, fields: Partial<TransferRecord>) => void;
  removeTransfer: (id: string) => void;
}

export const initialTransfers = (): Pick<TransfersSlice, "transfers"> => ({ transfers: [] });

export const transfersSlice: Slice<TransfersSlice> = (set) => ({
  ...initialTransfers(),
  addTransfer: (record) => set((state) => ({ transfers: [...state.transfers, record] })),
  // An update for a record the page does not hold changes nothing.
  updateTransfer: (id, fields) =>
    set((state) =>
      state.transfers.some((t) => t.id === id)
        ? { transfers: state.transfers.map((t) => (t.id === id ? { ...t, ...fields } : t)) }
        : state,
    ),
  removeTransfer: (id) => set((state) => ({ transfers: state.transfers.filter((t) => t.id !== id) })),
});
