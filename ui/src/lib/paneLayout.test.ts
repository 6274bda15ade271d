import { describe, expect, it } from "vitest";
import {
  closePane,
  dropTab,
  layoutFromSnapshot,
  layoutSummary,
  movePane,
  neighbour,
  panes,
  resizeSplit,
  settlePanes,
  singlePane,
  splitPane,
  type FocusDirection,
  type PaneLayout,
} from "./paneLayout";

// A compact picture of a tree: panes by tab, splits as row(...) / column(...).
function draw(layout: PaneLayout | null): string {
  if (!layout) return "null";
  if (layout.kind === "pane") return layout.tabId ?? "_";
  return `${layout.direction}(${draw(layout.first)},${draw(layout.second)})`;
}

const leaf = (name: string) => singlePane(`p${name}`, name);

// A | (B over (C | D)): four panes, as a user gets by splitting right, then down, then right.
function four(): PaneLayout {
  let layout: PaneLayout = leaf("a");
  layout = splitPane(layout, "pa", "row", leaf("b"), "s1");
  layout = splitPane(layout, "pb", "column", leaf("c"), "s2");
  return splitPane(layout, "pc", "row", leaf("d"), "s3");
}

describe("pane layout", () => {
  it.each<[string, (l: PaneLayout) => PaneLayout | null, string]>([
    ["the four-pane tree", (l) => l, "row(a,column(b,row(c,d)))"],
    ["split a pane down", (l) => splitPane(l, "pd", "column", leaf("e"), "s4"), "row(a,column(b,row(c,column(d,e))))"],
    ["split an unknown pane", (l) => splitPane(l, "px", "row", leaf("e"), "s4"), "row(a,column(b,row(c,d)))"],
    ["close a leaf: its sibling moves up", (l) => closePane(l, "pc"), "row(a,column(b,d))"],
    ["close the left pane", (l) => closePane(l, "pa"), "column(b,row(c,d))"],
    ["close an unknown pane", (l) => closePane(l, "px"), "row(a,column(b,row(c,d)))"],
    [
      "close every pane",
      (l) => ["pa", "pb", "pc", "pd"].reduce<PaneLayout | null>((t, id) => t && closePane(t, id), l),
      "null",
    ],
    ["move a pane left of another", (l) => movePane(l, "pd", "pa", "left", "s9"), "row(row(d,a),column(b,c))"],
    ["move a pane below another", (l) => movePane(l, "pa", "pb", "down", "s9"), "column(column(b,a),row(c,d))"],
    ["move a pane onto itself", (l) => movePane(l, "pa", "pa", "down", "s9"), "row(a,column(b,row(c,d)))"],
    ["move the only pane", () => movePane(leaf("a"), "pa", "pb", "up", "s9"), "a"],
    ["a closed tab closes its panes", (l) => dropTab(l, "b"), "row(a,row(c,d))"],
    ["the last pane stays, empty", () => dropTab(leaf("a"), "a"), "_"],
  ])("%s", (_name, change, expected) => {
    expect(draw(change(four()))).toBe(expected);
  });

  it("keeps pane ids unique and in reading order", () => {
    expect(panes(four()).map((p) => p.id)).toEqual(["pa", "pb", "pc", "pd"]);
  });

  it.each([
    [0.3, 0.3],
    [0, 0.1],
    [1.5, 0.9],
    [Number.NaN, 0.5],
  ])("resizing to %s gives %s", (ratio, expected) => {
    const layout = resizeSplit(four(), "s2", ratio);
    expect(layout.kind === "split" && layout.second.kind === "split" && layout.second.ratio).toBe(expected);
  });

  it.each<[string, FocusDirection, string | null]>([
    ["pa", "right", "pb"],
    ["pa", "left", null],
    ["pb", "left", "pa"],
    ["pb", "down", "pc"],
    ["pc", "right", "pd"],
    ["pd", "up", "pb"],
    ["pd", "left", "pc"],
    ["pc", "left", "pa"],
    ["pd", "down", null],
    ["px", "down", null],
  ])("focus from %s %s reaches %s", (from, direction, expected) => {
    expect(neighbour(four(), from, direction)).toBe(expected);
  });

  it("follows the dividers when picking a neighbour", () => {
    // The left pane spans two on the right; moving right goes to the one sharing more of its edge.
    const layout = resizeSplit(four(), "s2", 0.8);
    expect(neighbour(layout, "pa", "right")).toBe("pb");
    expect(neighbour(resizeSplit(four(), "s2", 0.2), "pa", "right")).toBe("pc");
  });
});

describe("pane layout snapshots", () => {
  const tabs = new Set(["a", "b", "c", "d"]);

  it("reads back what it wrote", () => {
    const layout = resizeSplit(four(), "s1", 0.25);
    expect(layoutFromSnapshot(JSON.parse(JSON.stringify(layout)), tabs)).toEqual(layout);
  });

  it.each<[string, unknown, string | null]>([
    ["a tab that is gone leaves its pane empty", four(), "row(a,column(_,row(c,d)))"],
    ["no layout (an older snapshot)", undefined, null],
    ["not an object", "row", null],
    ["a pane without an id", { kind: "pane", tabId: "a" }, null],
    ["an unknown kind", { kind: "grid", id: "g" }, null],
    ["a split missing a side", { kind: "split", id: "s", direction: "row", ratio: 0.5, first: leaf("a") }, null],
    [
      "a wrong direction",
      { kind: "split", id: "s", direction: "diagonal", ratio: 0.5, first: leaf("a"), second: leaf("c") },
      null,
    ],
    [
      "a pane twice",
      { kind: "split", id: "s", direction: "row", ratio: 0.5, first: leaf("a"), second: leaf("a") },
      null,
    ],
    [
      "a ratio out of range",
      { kind: "split", id: "s", direction: "row", ratio: 7, first: leaf("a"), second: leaf("c") },
      "row(a,c)",
    ],
  ])("%s", (_name, stored, expected) => {
    const restored = layoutFromSnapshot(stored, new Set(["a", "c", "d"]));
    expect(restored ? draw(restored) : null).toBe(expected);
  });

  it("refuses a tree deeper than any screen shows", () => {
    let deep: PaneLayout = leaf("a");
    for (let i = 0; i < 40; i++)
      deep = {
        kind: "split",
        id: `s${i}`,
        direction: "row",
        ratio: 0.5,
        first: deep,
        second: singlePane(`q${i}`, null),
      };
    expect(layoutFromSnapshot(deep, tabs)).toBeNull();
  });

  it.each<[string, string, string | null, string, string]>([
    // what, focused pane, active tab, tabs there are, focused after, tree after
    ["the focused pane takes the active tab", "pa", "e", "abcde", "pa row(e,column(b,row(c,d)))"],
    ["a tab shown elsewhere takes the focus there", "pa", "c", "abcd", "pc row(a,column(b,row(c,d)))"],
    ["closed tabs close their panes", "pd", "a", "ac", "pa row(a,c)"],
    ["the focused pane's tab closed: the first pane takes over", "pb", null, "acd", "pa row(a,row(c,d))"],
    ["no active tab empties the focused pane", "pb", null, "abcd", "pb row(a,column(_,row(c,d)))"],
    ["an unknown focus falls back to the first pane", "px", "a", "abcd", "pa row(a,column(b,row(c,d)))"],
  ])("%s", (_name, focusedPaneId, activeTabId, tabIds, expected) => {
    const settled = settlePanes({ layout: four(), focusedPaneId, activeTabId }, new Set(tabIds.split("")));
    expect(`${settled.focusedPaneId} ${draw(settled.layout)}`).toBe(expected);
  });

  it.each([
    [1, [], "1 pane"],
    [4, ["web1", "web2", "web1", "web2"], "4 panes on web1, web2"],
  ])("names %s panes", (count, names, expected) => {
    expect(layoutSummary(count, names)).toBe(expected);
  });
});
