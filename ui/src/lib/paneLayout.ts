// A workspace's panes: a binary tree whose leaves each show one tab (or nothing yet) and whose inner nodes split
// their area in two, side by side ("row") or one above the other ("column"). Every function is pure and answers
// a new tree; the snapshot keeps the tree as it is and reads it back through `layoutFromSnapshot`.

export type SplitDirection = "row" | "column";
export type FocusDirection = "left" | "right" | "up" | "down";

export interface PaneLeaf {
  kind: "pane";
  id: string;
  tabId: string | null;
}

export interface PaneSplit {
  kind: "split";
  id: string;
  direction: SplitDirection;
  // The first child's share of the area, between MIN_RATIO and 1 - MIN_RATIO.
  ratio: number;
  first: PaneLayout;
  second: PaneLayout;
}

export type PaneLayout = PaneLeaf | PaneSplit;

export const MIN_RATIO = 0.1;
// Deeper trees than this are not read back from a snapshot: no screen shows that many panes usefully.
export const MAX_DEPTH = 16;

const clampRatio = (ratio: number) =>
  Number.isFinite(ratio) ? Math.min(1 - MIN_RATIO, Math.max(MIN_RATIO, ratio)) : 0.5;

export function singlePane(id: string, tabId: string | null): PaneLeaf {
  return { kind: "pane", id, tabId };
}

export function panes(layout: PaneLayout): PaneLeaf[] {
  return layout.kind === "pane" ? [layout] : [...panes(layout.first), ...panes(layout.second)];
}

export function findPane(layout: PaneLayout, paneId: string): PaneLeaf | undefined {
  return panes(layout).find((p) => p.id === paneId);
}

function mapLeaves(layout: PaneLayout, change: (leaf: PaneLeaf) => PaneLayout): PaneLayout {
  if (layout.kind === "pane") return change(layout);
  return { ...layout, first: mapLeaves(layout.first, change), second: mapLeaves(layout.second, change) };
}

// The pane gives half its area to `added`, which goes after it (right of it, or below it).
export function splitPane(
  layout: PaneLayout,
  paneId: string,
  direction: SplitDirection,
  added: PaneLeaf,
  splitId: string,
): PaneLayout {
  return mapLeaves(layout, (leaf) =>
    leaf.id === paneId ? { kind: "split", id: splitId, direction, ratio: 0.5, first: leaf, second: added } : leaf,
  );
}

// The pane's sibling takes the place of their split. Closing the last pane answers null.
export function closePane(layout: PaneLayout, paneId: string): PaneLayout | null {
  if (layout.kind === "pane") return layout.id === paneId ? null : layout;
  const first = closePane(layout.first, paneId);
  const second = closePane(layout.second, paneId);
  if (!first) return second;
  if (!second) return first;
  return first === layout.first && second === layout.second ? layout : { ...layout, first, second };
}

// Moves a pane beside another one; the side says where. A pane moved onto itself leaves the tree as it was.
export function movePane(
  layout: PaneLayout,
  paneId: string,
  targetId: string,
  side: FocusDirection,
  splitId: string,
): PaneLayout {
  const moved = findPane(layout, paneId);
  if (!moved || paneId === targetId || !findPane(layout, targetId)) return layout;
  const rest = closePane(layout, paneId);
  if (!rest) return layout;
  const direction: SplitDirection = side === "left" || side === "right" ? "row" : "column";
  const before = side === "left" || side === "up";
  return mapLeaves(rest, (leaf) =>
    leaf.id === targetId
      ? {
          kind: "split",
          id: splitId,
          direction,
          ratio: 0.5,
          first: before ? moved : leaf,
          second: before ? leaf : moved,
        }
      : leaf,
  );
}

export function resizeSplit(layout: PaneLayout, splitId: string, ratio: number): PaneLayout {
  if (layout.kind === "pane") return layout;
  if (layout.id === splitId) return { ...layout, ratio: clampRatio(ratio) };
  return {
    ...layout,
    first: resizeSplit(layout.first, splitId, ratio),
    second: resizeSplit(layout.second, splitId, ratio),
  };
}

export function showTab(layout: PaneLayout, paneId: string, tabId: string | null): PaneLayout {
  return mapLeaves(layout, (leaf) => (leaf.id === paneId ? { ...leaf, tabId } : leaf));
}

// A closed tab takes its panes with it; the last pane stays, empty.
export function dropTab(layout: PaneLayout, tabId: string): PaneLayout {
  let result: PaneLayout = layout;
  for (const pane of panes(layout).filter((p) => p.tabId === tabId)) {
    result = closePane(result, pane.id) ?? singlePane(pane.id, null);
  }
  return result;
}

interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// Each pane's place in the unit square.
export function paneRects(layout: PaneLayout, rect: Rect = { x: 0, y: 0, w: 1, h: 1 }): Map<string, Rect> {
  if (layout.kind === "pane") return new Map([[layout.id, rect]]);
  const { ratio } = layout;
  const [a, b]: [Rect, Rect] =
    layout.direction === "row"
      ? [
          { ...rect, w: rect.w * ratio },
          { ...rect, x: rect.x + rect.w * ratio, w: rect.w * (1 - ratio) },
        ]
      : [
          { ...rect, h: rect.h * ratio },
          { ...rect, y: rect.y + rect.h * ratio, h: rect.h * (1 - ratio) },
        ];
  return new Map([...paneRects(layout.first, a), ...paneRects(layout.second, b)]);
}

const EPSILON = 1e-9;

// The pane that lies next to `paneId` in the given direction and shares the most edge with it; null at an edge.
export function neighbour(layout: PaneLayout, paneId: string, direction: FocusDirection): string | null {
  const rects = paneRects(layout);
  const from = rects.get(paneId);
  if (!from) return null;
  const horizontal = direction === "left" || direction === "right";
  let best: { id: string; overlap: number; distance: number } | null = null;
  for (const [id, r] of rects) {
    if (id === paneId) continue;
    const distance =
      direction === "right"
        ? r.x - (from.x + from.w)
        : direction === "left"
          ? from.x - (r.x + r.w)
          : direction === "down"
            ? r.y - (from.y + from.h)
            : from.y - (r.y + r.h);
    if (distance < -EPSILON) continue;
    const overlap = horizontal
      ? Math.min(from.y + from.h, r.y + r.h) - Math.max(from.y, r.y)
      : Math.min(from.x + from.w, r.x + r.w) - Math.max(from.x, r.x);
    if (overlap <= EPSILON) continue;
    if (
      !best ||
      distance < best.distance - EPSILON ||
      (Math.abs(distance - best.distance) <= EPSILON && overlap > best.overlap)
    )
      best = { id, overlap, distance };
  }
  return best?.id ?? null;
}

// Reads a stored tree as far as it is sound: leaves showing tabs the workspace no longer has become empty,
// ratios are brought into range, and anything malformed (or too deep) gives null.
export function layoutFromSnapshot(value: unknown, tabIds: ReadonlySet<string>, depth = 0): PaneLayout | null {
  if (!value || typeof value !== "object" || depth > MAX_DEPTH) return null;
  const node = value as Record<string, unknown>;
  if (typeof node.id !== "string" || !node.id) return null;
  if (node.kind === "pane") {
    const tabId = typeof node.tabId === "string" && tabIds.has(node.tabId) ? node.tabId : null;
    return singlePane(node.id, tabId);
  }
  if (node.kind !== "split" || (node.direction !== "row" && node.direction !== "column")) return null;
  const first = layoutFromSnapshot(node.first, tabIds, depth + 1);
  const second = layoutFromSnapshot(node.second, tabIds, depth + 1);
  if (!first || !second) return null;
  const ids = [...panes(first), ...panes(second)].map((p) => p.id);
  if (new Set(ids).size !== ids.length) return null;
  return {
    kind: "split",
    id: node.id,
    direction: node.direction,
    ratio: clampRatio(Number(node.ratio)),
    first,
    second,
  };
}

// Where the focus and the shown tabs stand after any change to a workspace: panes of tabs that are gone close,
// the focused pane shows the active tab, and a tab that another pane already shows takes the focus there.
export interface PaneState {
  layout: PaneLayout;
  focusedPaneId: string;
  activeTabId: string | null;
}

export function settlePanes(state: PaneState, tabIds: ReadonlySet<string>): PaneState {
  let layout = state.layout;
  for (const pane of panes(layout)) if (pane.tabId && !tabIds.has(pane.tabId)) layout = dropTab(layout, pane.tabId);
  const all = panes(layout);
  const kept = all.find((p) => p.id === state.focusedPaneId);
  let focused = kept ?? all[0];
  // When the focused pane went, the focus and the active tab go to the first pane.
  const wanted = kept ? state.activeTabId : focused.tabId;
  const active = wanted && tabIds.has(wanted) ? wanted : null;
  const elsewhere = active ? all.find((p) => p.tabId === active && p.id !== focused.id) : undefined;
  if (elsewhere) focused = elsewhere;
  else if (focused.tabId !== active) layout = showTab(layout, focused.id, active);
  return { layout, focusedPaneId: focused.id, activeTabId: active };
}

// A short description of a layout's panes for a saved layout's name, e.g. "4 panes on web1, web2".
export function layoutSummary(paneCount: number, serverNames: string[]): string {
  const names = [...new Set(serverNames)];
  const panesText = `${paneCount} pane${paneCount === 1 ? "" : "s"}`;
  return names.length ? `${panesText} on ${names.join(", ")}` : panesText;
}
