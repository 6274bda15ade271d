import { describe, expect, it } from "vitest";
import type { Comparison, SyncPair } from "./contract/records";
import { actionText, duePairs, pairText, parsePair, summaryRows, type PairSettings } from "./folderSync";

const settings: PairSettings = {
  left: { serverId: null, path: "/home/me/site" },
  right: { serverId: "srv-1", path: "/var/www" },
  direction: "left_to_right",
  deletes: true,
  contentCheck: false,
  toleranceSeconds: 2,
  intervalMinutes: 15,
};

const pair = (id: string, s: PairSettings | string): SyncPair => ({
  id,
  name: id,
  pair: typeof s === "string" ? s : pairText(s),
  createdAt: "",
  updatedAt: "",
});

describe("saved pairs", () => {
  it("reads back what it wrote", () => {
    expect(parsePair(pairText(settings))).toEqual(settings);
  });
  it.each([
    ["not JSON", "{"],
    ["no sides", JSON.stringify({ direction: "both" })],
    ["a side without a path", JSON.stringify({ ...settings, left: { serverId: null } })],
    ["an unknown direction", JSON.stringify({ ...settings, direction: "sideways" })],
  ])("refuses %s", (_, text) => {
    expect(parsePair(text)).toBeNull();
  });
  it("runs a pair once its interval has passed, and never one without", () => {
    const pairs = [pair("a", settings), pair("b", { ...settings, intervalMinutes: 0 }), pair("c", "{")];
    const start = 1_000_000;
    expect(duePairs(pairs, {}, start, start + 14 * 60_000)).toEqual([]);
    expect(duePairs(pairs, {}, start, start + 15 * 60_000).map((d) => d.pair.id)).toEqual(["a"]);
    expect(duePairs(pairs, { a: start + 10 * 60_000 }, start, start + 15 * 60_000)).toEqual([]);
  });
});

describe("comparison wording", () => {
  it("lists the states that have entries, in order", () => {
    const summary = Object.fromEntries(
      [
        "same",
        "left_only",
        "right_only",
        "left_newer",
        "right_newer",
        "size_differs",
        "content_differs",
        "conflict",
        "skipped",
      ].map((s) => [s, { count: 0, bytes: 0 }]),
    ) as Comparison["summary"];
    summary.right_newer = { count: 2, bytes: 10 };
    summary.same = { count: 5, bytes: 50 };
    expect(summaryRows({ entries: [], summary }).map((r) => [r.state, r.count])).toEqual([
      ["same", 5],
      ["right_newer", 2],
    ]);
  });
  it.each([
    [{ op: "copy", to: "right", path: "a/b.txt", size: 1, folder: false }, "Copy a/b.txt to the right"],
    [{ op: "make_folder", to: "left", path: "docs", size: 0, folder: true }, "Create folder docs on the left"],
    [{ op: "delete", to: "right", path: "old", size: 0, folder: true }, "Delete folder old on the right"],
    [{ op: "delete", to: "left", path: "x.txt", size: 0, folder: false }, "Delete x.txt on the left"],
  ] as const)("words %o", (action, text) => {
    expect(actionText(action)).toBe(text);
  });
});
