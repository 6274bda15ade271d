import { useEffect } from "react";
import type { FocusDirection } from "../../../lib/paneLayout";
import { paneStore } from "../../../store/panes";

const ARROWS: Record<string, FocusDirection> = {
  ArrowLeft: "left",
  ArrowRight: "right",
  ArrowUp: "up",
  ArrowDown: "down",
};

// Ctrl+Alt+arrows move the focus between panes (with Shift, the pane itself), Ctrl+Alt+Z zooms; ahead of the
// terminal, which would send them on. Only while the workspace is shown split.
export function usePaneKeys(workspaceId: string, enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!event.ctrlKey || !event.altKey || event.metaKey) return;
      const direction = ARROWS[event.key];
      if (direction && event.shiftKey) paneStore.move(workspaceId, direction);
      else if (direction) paneStore.focusNext(workspaceId, direction);
      else if (event.key.toLowerCase() === "z") paneStore.toggleZoom(workspaceId);
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [enabled, workspaceId]);
}
