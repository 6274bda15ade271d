import { describe, expect, it } from "vitest";
import type { ZmodemEvent } from "../../../lib/contract/events";
import { nextZmodemState, zmodemEndToast, type ZmodemState } from "./zmodemTransfer";

const running: ZmodemState = { direction: "download", name: "a.bin", done: 10, total: 100 };

describe("a terminal's ZMODEM transfer", () => {
  it.each<[string, ZmodemState | null, ZmodemEvent, ZmodemState | null]>([
    [
      "starts",
      null,
      { state: "started", direction: "upload" },
      { direction: "upload", name: "", done: 0, total: null },
    ],
    [
      "names the file to save",
      { ...running, name: "" },
      { state: "save", direction: "download", name: "b" },
      { ...running, name: "b" },
    ],
    [
      "moves on",
      running,
      { state: "progress", direction: "download", name: "a.bin", done: 50, total: 100 },
      { ...running, done: 50 },
    ],
    ["waits for a file to send", running, { state: "choose", direction: "upload" }, running],
    ["ends when done", running, { state: "done", direction: "download", name: "a.bin", paths: ["/x"] }, null],
    ["ends when cancelled", running, { state: "cancelled", direction: "download" }, null],
    ["ends when failed", running, { state: "failed", direction: "download", error: "rz stopped" }, null],
  ])("%s", (_, before, event, after) => {
    expect(nextZmodemState(before, event)).toEqual(after);
  });

  it.each<[ZmodemEvent, ReturnType<typeof zmodemEndToast>]>([
    [
      { state: "done", direction: "download", name: "a", paths: ["/tmp/a"] },
      { type: "success", message: "Saved /tmp/a" },
    ],
    [
      { state: "done", direction: "upload", name: "a", paths: ["/tmp/a"] },
      { type: "success", message: "Sent a by ZMODEM" },
    ],
    [
      { state: "cancelled", direction: "upload" },
      { type: "info", message: "ZMODEM transfer cancelled" },
    ],
    [
      { state: "failed", direction: "upload", error: "sz stopped" },
      { type: "error", message: "ZMODEM transfer failed: sz stopped" },
    ],
    [{ state: "progress", direction: "upload", name: "a", done: 1, total: 2 }, null],
  ])("tells how %j ended", (event, toast) => {
    expect(zmodemEndToast(event)).toEqual(toast);
  });
});
