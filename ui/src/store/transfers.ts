import { transfers } from "../lib/api/remote";
import { errorText } from "../lib/errors";
import { useAppStore } from "./appStore";
import { stamp } from "./openers";
import { isRunning } from "./slices/transfers";
import type { TransferRecord } from "./types";

// The actions on transfer records: the file manager's runner starts and settles them, the core's events move
// them on, the transfer list cancels and clears them. Nothing else writes a record.

const get = useAppStore.getState;

export type NewTransfer = Pick<TransferRecord, "filename" | "sourcePath" | "destPath" | "direction" | "size">;

export function beginTransfer(fields: NewTransfer): string {
  // Unique even for two of the same name begun in one millisecond: the core knows a transfer by this id.
  const id = `${fields.direction}-${stamp()}-${fields.filename}`;
  get().addTransfer({ ...fields, id, transferred: 0, progress: 0, speed: 0, status: "pending", startTime: new Date() });
  return id;
}

export const CANCELLED = "Transfer cancelled";
// Paused from Transfer-K5's queue, where it resumes.
export const PAUSED = "Transfer paused";

// The outcome of the command that ran the transfer (null: it went through).
export function settleTransfer(id: string, error: unknown | null): "complete" | "cancelled" | "paused" | "error" {
  if (error === null) {
    const record = get().transfers.find((t) => t.id === id);
    get().updateTransfer(id, { status: "complete", progress: 100, transferred: record?.size ?? 0 });
    return "complete";
  }
  const text = errorText(error);
  if (text.includes(PAUSED)) {
    get().updateTransfer(id, { status: "paused" });
    return "paused";
  }
  if (text.includes(CANCELLED)) {
    get().updateTransfer(id, { status: "cancelled" });
    return "cancelled";
  }
  get().updateTransfer(id, { status: "error", error: text });
  return "error";
}

// Stops the transfer in the core; its command then settles the record as cancelled.
export async function cancelTransfer(id: string): Promise<void> {
  const record = get().transfers.find((t) => t.id === id);
  if (!record || !isRunning(record)) return;
  try {
    await transfers.cancel(id);
  } catch (error) {
    get().addLog("error", `Failed to cancel ${record.filename}: ${errorText(error)}`);
  }
}

export const clearTransfer = (id: string) => get().removeTransfer(id);
export const clearFinishedTransfers = () => get().clearFinishedTransfers();
