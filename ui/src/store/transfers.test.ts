import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "./appStore";
import { Refusal, scriptCore } from "./scriptedCore";
import { beginTransfer, cancelTransfer, CANCELLED, PAUSED, settleTransfer } from "./transfers";

const state = () => useAppStore.getState();
const record = (id: string) => state().transfers.find((t) => t.id === id);
const begin = (filename = "a.bin") =>
  beginTransfer({
    filename,
    sourcePath: `/srv/${filename}`,
    destPath: `/tmp/${filename}`,
    direction: "download",
    size: 4096,
  });

beforeEach(() => state().logout());
afterEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("a transfer's record", () => {
  it("starts pending, with its own id even for the same file in the same millisecond", () => {
    const first = begin();
    expect(record(first)).toMatchObject({ status: "pending", progress: 0, transferred: 0, filename: "a.bin" });
    expect(first.startsWith("download-")).toBe(true);
    expect(new Set([first, begin(), begin()]).size).toBe(3);
  });

  it.each([
    // the command's outcome, the answer, the record's fields after
    [null, "complete", { status: "complete", progress: 100, transferred: 4096 }],
    [CANCELLED, "cancelled", { status: "cancelled", progress: 25 }],
    [`SFTP error: ${CANCELLED} by the user`, "cancelled", { status: "cancelled" }],
    [PAUSED, "paused", { status: "paused", progress: 25 }],
    ["SFTP error: Permission denied", "error", { status: "error", error: "SFTP error: Permission denied" }],
    [new Error("Connection lost"), "error", { status: "error", error: "Connection lost" }],
  ] as const)("settled by %o is %s", (outcome, answer, fields) => {
    const id = begin();
    state().updateTransfer(id, { status: "active", transferred: 1024, progress: 25 });
    expect(settleTransfer(id, outcome)).toBe(answer);
    expect(record(id)).toMatchObject(fields);
  });

  it("a cancelled record stays cancelled whatever progress comes late", () => {
    const id = begin();
    settleTransfer(id, CANCELLED);
    state().updateTransfer(id, { status: "active", progress: 60 });
    expect(record(id)?.status).toBe("cancelled");
  });
});

describe("cancelling", () => {
  it("asks the core to stop only a running transfer", async () => {
    const running = begin("a.bin");
    const done = begin("b.bin");
    settleTransfer(done, null);
    const calls = scriptCore({});
    await cancelTransfer(running);
    await cancelTransfer(done);
    await cancelTransfer("no-such-transfer");
    expect(calls).toEqual([["cancel_transfer", { transferId: running }]]);
    // The command that runs it settles the record, not the cancel.
    expect(record(running)?.status).toBe("pending");
  });

  it("a refused cancel is logged by the file's name", async () => {
    const id = begin("big.iso");
    scriptCore({ cancel_transfer: new Refusal("Transfer not found") });
    await cancelTransfer(id);
    expect(state().logs.map((l) => [l.level, l.message])).toEqual([
      ["error", "Failed to cancel big.iso: Transfer not found"],
    ]);
  });
});
