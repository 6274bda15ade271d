import { useRef, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent } from "react";
import type { PaneSplit } from "../../../lib/paneLayout";
import { paneStore } from "../../../store/panes";
import { pct, type Rect } from "./paneBox";

// A divider: dragged with the mouse, moved with the arrow keys (5% a press).
export function PaneDivider({ workspaceId, split, rect }: { workspaceId: string; split: PaneSplit; rect: Rect }) {
  const row = split.direction === "row";
  const area = useRef<HTMLElement | null>(null);
  const at = row ? { x: rect.x + rect.w * split.ratio, y: rect.y } : { x: rect.x, y: rect.y + rect.h * split.ratio };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const parent = event.currentTarget.parentElement;
    if (!parent) return;
    area.current = parent;
    event.currentTarget.setPointerCapture(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const parent = area.current;
    if (!parent || !event.currentTarget.hasPointerCapture(event.pointerId)) return;
    const bounds = parent.getBoundingClientRect();
    const ratio = row
      ? ((event.clientX - bounds.left) / bounds.width - rect.x) / rect.w
      : ((event.clientY - bounds.top) / bounds.height - rect.y) / rect.h;
    paneStore.resize(workspaceId, split.id, ratio);
  };
  const onKeyDown = (event: ReactKeyboardEvent) => {
    const step = { ArrowLeft: -0.05, ArrowUp: -0.05, ArrowRight: 0.05, ArrowDown: 0.05 }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    paneStore.resize(workspaceId, split.id, split.ratio + step);
  };
  return (
    <div
      role="separator"
      tabIndex={0}
      aria-orientation={row ? "vertical" : "horizontal"}
      aria-valuenow={Math.round(split.ratio * 100)}
      aria-valuemin={10}
      aria-valuemax={90}
      aria-label="Pane divider"
      data-split-id={split.id}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={() => (area.current = null)}
      onKeyDown={onKeyDown}
      className={`absolute z-20 bg-transparent outline-none hover:bg-accent/40 focus-visible:bg-accent ${
        row ? "cursor-col-resize" : "cursor-row-resize"
      }`}
      style={
        row
          ? { left: `calc(${pct(at.x)} - 3px)`, top: pct(at.y), width: 6, height: pct(rect.h) }
          : { left: pct(at.x), top: `calc(${pct(at.y)} - 3px)`, width: pct(rect.w), height: 6 }
      }
    />
  );
}
