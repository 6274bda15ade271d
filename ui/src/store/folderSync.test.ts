import { describe, expect, it } from "vitest";
import { compareCountsText, type CompareCounts } from "./folderSync";

const side = (entries: number, hashed = 0, toHash = 0) => ({ entries, hashed, toHash });

describe("compare counts", () => {
  it.each<[CompareCounts, string]>([
    [{ left: side(0), right: side(0) }, "Left: 0 read · Right: 0 read"],
    [{ left: side(12500), right: side(980) }, "Left: 12,500 read · Right: 980 read"],
    [
      { left: side(300, 256, 1200), right: side(300, 0, 1200) },
      "Left: 300 read, 256 of 1,200 hashed · Right: 300 read, 0 of 1,200 hashed",
    ],
  ])("%o reads %s", (counts, text) => {
    expect(compareCountsText(counts)).toBe(text);
  });
});
