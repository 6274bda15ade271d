import type { PaneLayout, PaneSplit } from "../../../lib/paneLayout";

// Where panes and dividers sit in the tab area, as fractions of it written as CSS percentages.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const pct = (n: number) => `${(n * 100).toFixed(4)}%`;

// The rectangle's position, less `top` pixels of header at its top.
export function box(r: Rect, top = 0) {
  return {
    left: pct(r.x),
    top: top ? `calc(${pct(r.y)} + ${top}px)` : pct(r.y),
    width: pct(r.w),
    height: top ? `calc(${pct(r.h)} - ${top}px)` : pct(r.h),
  };
}

// Every split with the area it divides.
export function splitsOf(
  layout: PaneLayout,
  rect: Rect = { x: 0, y: 0, w: 1, h: 1 },
): { split: PaneSplit; rect: Rect }[] {
  if (layout.kind === "pane") return [];
  const { ratio } = layout;
  const row = layout.direction === "row";
  const a = row ? { ...rect, w: rect.w * ratio } : { ...rect, h: rect.h * ratio };
  const b = row
    ? { ...rect, x: rect.x + rect.w * ratio, w: rect.w * (1 - ratio) }
    : { ...rect, y: rect.y + rect.h * ratio, h: rect.h * (1 - ratio) };
  return [{ split: layout, rect }, ...splitsOf(layout.first, a), ...splitsOf(layout.second, b)];
}
