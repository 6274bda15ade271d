import { describe, expect, it } from "vitest";
import type { TransferRecord } from "./types";
import type { TransferQueueEntry, TransferQueueState } from "../lib/contract/records";
import { progressFields, queueFields } from "./transferEvents";

const record = (status: TransferRecord["status"], speed: number): TransferRecord => ({
  id: "t1",
  filename: "big.iso",
  sourcePath: "/r/big.iso",
  destPath: "/l/big.iso",
  direction: "download",
  size: 3_000_000_000,
  transferred: 0,
  progress: 0,
  speed,
  status,
  startTime: new Date(0),
});
const event = (bytes: number, total: number, progress: number, speed: string) => ({
  transfer_id: "t1",
  bytes_transferred: bytes,
  total_bytes: total,
  progress,
  speed,
});

describe("transfer progress as shown", () => {
  it.each<[string, ReturnType<typeof event>, TransferRecord | undefined, number, number]>([
    // what, the event, the record before, the share shown, the speed shown
    [
      "the first tenth of a second of a large file",
      event(15_000_000, 3_000_000_000, 0, "100.00 MB/s"),
      record("pending", 0),
      0.5,
      100 * 1024 ** 2,
    ],
    [
      "a share between whole percents",
      event(1_537_500_000, 3_000_000_000, 51, "10.00 MB/s"),
      record("active", 10 * 1024 ** 2),
      51.25,
      10 * 1024 ** 2,
    ],
    ["a slow tenth after a fast second", event(1_000, 4_000, 25, "0 B/s"), record("active", 1000), 25, 800],
    ["a fast tenth after a slow second", event(2_000, 4_000, 50, "5.00 KB/s"), record("active", 1024), 50, 1843.2],
    ["a size the core does not know", event(5_000, 0, 0, "1.00 KB/s"), undefined, 0, 1024],
  ])("%s", (_what, progressEvent, before, progress, speed) => {
    const fields = progressFields(progressEvent, before);
    expect(fields.progress).toBeCloseTo(progress, 6);
    expect(fields.speed).toBeCloseTo(speed, 6);
    expect(fields.transferred).toBe(progressEvent.bytes_transferred);
  });
});

describe("a paused record once the queue took it over", () => {
  const entry = (state: TransferQueueState, error: string | null = null) =>
    ({ id: "t1", state, total: 3_000_000_000, error }) as TransferQueueEntry;
  it.each<[string, TransferRecord["status"], TransferQueueEntry, Partial<TransferRecord> | null]>([
    // what, the record's status, the queue's entry, the fields the record takes
    ["resumed and done", "paused", entry("done"), { status: "complete", progress: 100, transferred: 3_000_000_000 }],
    ["cancelled there", "paused", entry("cancelled"), { status: "cancelled" }],
    ["failed there", "paused", entry("failed", "No space left"), { status: "error", error: "No space left" }],
    ["still running there", "paused", entry("running"), null],
    ["a record of its own run", "active", entry("done"), null],
  ])("%s", (_what, status, queued, fields) => {
    expect(queueFields(queued, record(status, 0))).toEqual(fields);
  });
});
