import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { panes as leaves, type PaneLayout } from "../lib/paneLayout";
import { useAppStore } from "./appStore";
import { broadcastGroup, inputTargets, layoutOf, paneStore } from "./panes";
import { workspaceOf } from "./scriptedCore";
import type { WorkspaceTab } from "./types";
import { workspaceStore } from "./workspaces";

const state = () => useAppStore.getState();
const ws = () => state().workspaces[0];
const shown = () => leaves(layoutOf(ws()).layout).map((p) => p.tabId);
const tab = (id: string, type: WorkspaceTab["type"] = "terminal"): WorkspaceTab => ({
  id,
  sessionId: `s-${id}`,
  title: id,
  type,
});

// Tabs t1..t3 (t3 a file manager), the tab area split right with t2 shown beside t1.
function splitWorkspace(): void {
  workspaceStore.addWorkspace(workspaceOf("w1", [tab("t1"), tab("t2"), tab("t3", "filemanager")]));
  paneStore.split("w1", "row");
  workspaceStore.setActiveTab("w1", "t2");
}

beforeEach(() => {
  state().logout();
  state().setAuthenticated(true, "Ops");
  splitWorkspace();
});
afterEach(() => localStorage.clear());

describe("splitting and closing", () => {
  it("a split gives the focus to the new pane, which shows the tab activated in it", () => {
    expect(ws().splitMode).toBe("panes");
    expect(shown()).toEqual(["t1", "t2"]);
    const [first, second] = leaves(layoutOf(ws()).layout);
    expect(ws().panes?.focusedPaneId).toBe(second.id);
    paneStore.focus("w1", first.id);
    expect(ws().activeTabId).toBe("t1");
  });

  it("closing a pane keeps its tab open; the last pane left is no split at all", () => {
    const [first, second] = leaves(layoutOf(ws()).layout);
    paneStore.close("w1", second.id);
    expect([ws().splitMode, ws().panes, ws().activeTabId]).toEqual(["none", undefined, "t1"]);
    expect(ws().tabs.map((t) => t.id)).toEqual(["t1", "t2", "t3"]);
    paneStore.close("w1", first.id);
    expect(ws().tabs).toHaveLength(3);
  });

  it("a resize is kept within the bounds of the layout", () => {
    const split = layoutOf(ws()).layout as Extract<PaneLayout, { kind: "split" }>;
    paneStore.resize("w1", split.id, 0.99);
    expect((layoutOf(ws()).layout as typeof split).ratio).toBe(0.9);
  });
});

describe("focus and zoom", () => {
  it.each([
    ["left", 0],
    ["right", null],
    ["up", null],
  ] as const)("moving %s from the second pane", (direction, to) => {
    const ids = leaves(layoutOf(ws()).layout).map((p) => p.id);
    expect(paneStore.focusNext("w1", direction)).toBe(to === null ? null : ids[to]);
    expect(ws().panes?.focusedPaneId).toBe(to === null ? ids[1] : ids[to]);
  });

  it("a zoomed pane holds the focus until the zoom is undone", () => {
    paneStore.toggleZoom("w1");
    const focused = ws().panes?.focusedPaneId;
    expect(ws().panes?.zoomedPaneId).toBe(focused);
    expect(paneStore.focusNext("w1", "left")).toBeNull();
    paneStore.toggleZoom("w1");
    expect(ws().panes?.zoomedPaneId).toBeNull();
    expect(paneStore.focusNext("w1", "left")).not.toBeNull();
  });

  it("the zoom goes with its pane", () => {
    paneStore.toggleZoom("w1");
    paneStore.close("w1", ws().panes!.focusedPaneId);
    expect(ws().panes).toBeUndefined();
    expect(layoutOf(ws()).zoomedPaneId).toBeNull();
  });
});

describe("broadcast input", () => {
  it.each([
    // broadcast, tabs left out, tab typed in, where the keys go
    [false, [], "t1", ["t1"]],
    [true, [], "t1", ["t1", "t2"]],
    [true, ["t2"], "t1", ["t1"]],
    // One left out types to itself alone.
    [true, ["t2"], "t2", ["t2"]],
    // A file manager is never a target, and a terminal no pane shows is not either.
    [true, [], "t3", ["t3"]],
  ] as const)("broadcast %s, %j left out, typing in %s", (on, excluded, from, targets) => {
    paneStore.setBroadcast("w1", on);
    for (const id of excluded) paneStore.toggleExcluded("w1", id);
    expect(inputTargets("w1", from).map((t) => t.id)).toEqual(targets);
  });

  it("only terminals a pane shows are in the group", () => {
    workspaceStore.addTabToWorkspace("w1", tab("t4"));
    paneStore.setBroadcast("w1", true);
    expect(shown()).toEqual(["t1", "t4"]);
    expect(broadcastGroup(ws()).map((t) => t.id)).toEqual(["t1", "t4"]);
    expect(inputTargets("w1", "t2").map((t) => t.id)).toEqual(["t2"]);
    expect(inputTargets("nowhere", "t1")).toEqual([]);
  });
});
