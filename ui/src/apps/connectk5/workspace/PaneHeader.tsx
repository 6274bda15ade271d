import { Columns2, Maximize2, Minimize2, Radio, Rows2, X } from "lucide-react";
import { MarkBadge } from "../../../components/MarksFields";
import { useServerMarks } from "../../../hooks/useServerMarks";
import { panes } from "../../../lib/paneLayout";
import { broadcastGroup, layoutOf, paneStore, serverOfTab } from "../../../store/panes";
import type { Workspace } from "../../../store/types";

// A split pane's title line: its tab, marks and broadcast state, and the split, zoom and close buttons.
export function PaneHeader({ workspace, paneId, focused }: { workspace: Workspace; paneId: string; focused: boolean }) {
  const { layout, zoomedPaneId } = layoutOf(workspace);
  const pane = panes(layout).find((p) => p.id === paneId);
  const tab = workspace.tabs.find((t) => t.id === pane?.tabId);
  const inGroup = broadcastGroup(workspace).some((t) => t.id === tab?.id);
  const isTerminal = tab?.type === "terminal" || tab?.type === "local-terminal";
  const marks = useServerMarks(serverOfTab(workspace, tab));
  const button = "rounded p-0.5 text-tertiary hover:bg-hover hover:text-primary";
  return (
    <div
      className={`flex h-full items-center gap-1 px-2 text-xs ${focused ? "bg-accent-light text-accent" : "text-secondary"}`}
    >
      <span className="min-w-0 flex-1 truncate whitespace-pre">{tab ? tab.title : "Empty pane"}</span>
      <MarkBadge color={marks.color} label={marks.label} />
      {inGroup && (
        <span data-broadcast-badge className="flex items-center gap-0.5 rounded bg-amber-500/20 px-1 text-amber-600">
          <Radio size={11} /> Broadcast
        </span>
      )}
      {workspace.broadcast && isTerminal && tab && (
        <label className="flex items-center gap-1" title="Receive broadcast input">
          <input
            type="checkbox"
            aria-label={`Broadcast to ${tab.title}`}
            checked={!tab.broadcastExcluded}
            onChange={() => paneStore.toggleExcluded(workspace.id, tab.id)}
          />
        </label>
      )}
      <button
        type="button"
        className={button}
        aria-label="Split Right"
        title="Split Right"
        onClick={() => split("row")}
      >
        <Columns2 size={12} />
      </button>
      <button
        type="button"
        className={button}
        aria-label="Split Down"
        title="Split Down"
        onClick={() => split("column")}
      >
        <Rows2 size={12} />
      </button>
      <button
        type="button"
        className={button}
        aria-label={zoomedPaneId ? "Restore Panes" : "Zoom Pane"}
        title={zoomedPaneId ? "Restore Panes" : "Zoom Pane"}
        onClick={() => {
          paneStore.focus(workspace.id, paneId);
          paneStore.toggleZoom(workspace.id);
        }}
      >
        {zoomedPaneId ? <Minimize2 size={12} /> : <Maximize2 size={12} />}
      </button>
      <button
        type="button"
        className={button}
        aria-label="Close Pane"
        title="Close Pane"
        onClick={() => paneStore.close(workspace.id, paneId)}
      >
        <X size={12} />
      </button>
    </div>
  );

  function split(direction: "row" | "column") {
    paneStore.focus(workspace.id, paneId);
    paneStore.split(workspace.id, direction);
  }
}
