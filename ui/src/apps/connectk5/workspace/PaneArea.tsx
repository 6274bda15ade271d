import { effectiveMarks } from "../../../lib/serverMarks";
import { paneRects, panes, type PaneLeaf } from "../../../lib/paneLayout";
import { useAppStore } from "../../../store/appStore";
import { layoutOf, paneStore, serverOfTab } from "../../../store/panes";
import type { Workspace, WorkspaceTab } from "../../../store/types";
import { EmptyPane } from "./EmptyPane";
import { box, splitsOf, type Rect } from "./paneBox";
import { PaneDivider } from "./PaneDivider";
import { PaneHeader } from "./PaneHeader";
import { TabContent } from "./TabContent";
import { usePaneKeys } from "./usePaneKeys";

const HEADER = 26;
const WHOLE: Rect = { x: 0, y: 0, w: 1, h: 1 };

// The tab area: every tab stays mounted in one place in the page and is only moved to its pane's rectangle,
// so splitting or moving panes never restarts a terminal.
export function PaneArea({ workspace, isActive }: { workspace: Workspace; isActive: boolean }) {
  const { layout, focusedPaneId, zoomedPaneId } = layoutOf(workspace);
  const split = layout.kind === "split";
  const all = panes(layout);
  const rects = paneRects(layout);
  if (zoomedPaneId) rects.set(zoomedPaneId, WHOLE);
  const visible = all.filter((p) => !zoomedPaneId || p.id === zoomedPaneId);
  const paneOfTab = new Map(visible.filter((p) => p.tabId).map((p) => [p.tabId as string, p.id]));
  const header = split ? HEADER : 0;
  const colorOf = usePaneColors(workspace);
  usePaneKeys(workspace.id, isActive && split);

  return (
    <div className="relative min-h-0 flex-1" data-pane-count={all.length}>
      {visible.map((pane) => (
        <PaneFrame
          key={pane.id}
          workspace={workspace}
          pane={pane}
          rect={rects.get(pane.id)!}
          split={split}
          focused={pane.id === focusedPaneId}
          color={colorOf(pane.tabId)}
        />
      ))}
      {workspace.tabs.map((tab) => {
        const paneId = paneOfTab.get(tab.id);
        return (
          <TabBody
            key={tab.id}
            workspace={workspace}
            tab={tab}
            paneId={paneId}
            rect={paneId ? rects.get(paneId)! : WHOLE}
            header={header}
            shown={isActive && !!paneId}
          />
        );
      })}
      {split &&
        !zoomedPaneId &&
        splitsOf(layout).map((s) => <PaneDivider key={s.split.id} workspaceId={workspace.id} {...s} />)}
    </div>
  );
}

// The colour of the server a pane's tab is on, for the border of a pane without the focus.
function usePaneColors(workspace: Workspace): (tabId: string | null) => string | null {
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  return (tabId) => {
    const serverId = serverOfTab(
      workspace,
      workspace.tabs.find((t) => t.id === tabId),
    );
    return effectiveMarks(
      servers.find((s) => s.id === serverId),
      folders,
    ).color;
  };
}

// A pane's frame: its border and header when split, the empty pane's choices when it has no tab.
function PaneFrame({
  workspace,
  pane,
  rect,
  split,
  focused,
  color,
}: {
  workspace: Workspace;
  pane: PaneLeaf;
  rect: Rect;
  split: boolean;
  focused: boolean;
  color: string | null;
}) {
  return (
    <div
      data-pane-id={pane.id}
      data-pane-tab={pane.tabId ?? ""}
      data-focused={focused ? "1" : undefined}
      className={`absolute ${split ? `border ${focused ? "border-accent" : "border-default"}` : ""}`}
      style={{ ...box(rect), ...(split && !focused && color ? { borderColor: color } : {}) }}
      onPointerDownCapture={() => paneStore.focus(workspace.id, pane.id)}
    >
      {split && (
        <div style={{ height: HEADER }}>
          <PaneHeader workspace={workspace} paneId={pane.id} focused={focused} />
        </div>
      )}
      {!pane.tabId && (
        <div className="absolute inset-x-0 bottom-0" style={{ top: split ? HEADER : 0 }}>
          <EmptyPane workspace={workspace} />
        </div>
      )}
    </div>
  );
}

// A tab's body, placed over its pane below the header; hidden while no shown pane holds it.
function TabBody({
  workspace,
  tab,
  paneId,
  rect,
  header,
  shown,
}: {
  workspace: Workspace;
  tab: WorkspaceTab;
  paneId: string | undefined;
  rect: Rect;
  header: number;
  shown: boolean;
}) {
  return (
    <div
      data-tab-body={tab.id}
      className="absolute p-px"
      style={{ ...box(rect, header), display: paneId ? "block" : "none" }}
      onPointerDownCapture={() => paneId && paneStore.focus(workspace.id, paneId)}
    >
      <TabContent tab={tab} workspace={workspace} isActive={tab.id === workspace.activeTabId} shown={shown} />
    </div>
  );
}
