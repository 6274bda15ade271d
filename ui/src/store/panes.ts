import {
  closePane,
  findPane,
  movePane,
  neighbour,
  panes,
  resizeSplit,
  singlePane,
  splitPane,
  type FocusDirection,
  type PaneLayout,
  type SplitDirection,
} from "../lib/paneLayout";
import { useAppStore } from "./appStore";
import { stamp } from "./openers";
import type { Workspace, WorkspaceTab } from "./types";
import { findWorkspace, patchWorkspace } from "./workspaces";

// The split tab area of a workspace: panes, their focus, zoom and broadcast input.

// The workspace's panes; one that never split has one pane showing its active tab.
export function layoutOf(ws: Workspace): { layout: PaneLayout; focusedPaneId: string; zoomedPaneId: string | null } {
  if (ws.panes) return { zoomedPaneId: null, ...ws.panes };
  return { layout: singlePane("pane-main", ws.activeTabId), focusedPaneId: "pane-main", zoomedPaneId: null };
}

function withLayout(ws: Workspace, layout: PaneLayout, focusedPaneId: string, zoomedPaneId: string | null = null) {
  const single = layout.kind === "pane";
  const focused = findPane(layout, focusedPaneId);
  return {
    ...ws,
    splitMode: single ? ("none" as const) : ("panes" as const),
    panes: single ? undefined : { layout, focusedPaneId, zoomedPaneId },
    activeTabId: focused ? focused.tabId : ws.activeTabId,
  };
}

export const paneStore = {
  // The focused pane gives half its area to a new, empty pane, which takes the focus.
  split(workspaceId: string, direction: SplitDirection): void {
    patchWorkspace(workspaceId, (ws) => {
      const { layout, focusedPaneId } = layoutOf(ws);
      const added = singlePane(`pane-${stamp()}`, null);
      return withLayout(ws, splitPane(layout, focusedPaneId, direction, added, `split-${stamp()}`), added.id);
    });
  },

  // The tab stays open (in the tab strip); only its pane goes.
  close(workspaceId: string, paneId: string): void {
    patchWorkspace(workspaceId, (ws) => {
      const { layout, focusedPaneId } = layoutOf(ws);
      const rest = closePane(layout, paneId);
      if (!rest) return ws;
      const focus = findPane(rest, focusedPaneId) ? focusedPaneId : panes(rest)[0].id;
      return withLayout(ws, rest, focus);
    });
  },

  focus(workspaceId: string, paneId: string): void {
    const ws = findWorkspace(workspaceId);
    if (!ws?.panes || ws.panes.focusedPaneId === paneId || !findPane(ws.panes.layout, paneId)) return;
    patchWorkspace(workspaceId, (w) => {
      const { layout, zoomedPaneId } = layoutOf(w);
      return withLayout(w, layout, paneId, zoomedPaneId);
    });
  },

  // Answers the pane that took the focus, if any.
  focusNext(workspaceId: string, direction: FocusDirection): string | null {
    const ws = findWorkspace(workspaceId);
    if (!ws?.panes || ws.panes.zoomedPaneId) return null;
    const next = neighbour(ws.panes.layout, ws.panes.focusedPaneId, direction);
    if (next) paneStore.focus(workspaceId, next);
    return next;
  },

  // The focused pane changes places with the layout: it goes to the far side of its neighbour in `direction`.
  move(workspaceId: string, direction: FocusDirection): void {
    const ws = findWorkspace(workspaceId);
    if (!ws?.panes || ws.panes.zoomedPaneId) return;
    const { layout, focusedPaneId } = ws.panes;
    const next = neighbour(layout, focusedPaneId, direction);
    if (!next) return;
    patchWorkspace(workspaceId, (w) =>
      withLayout(w, movePane(layout, focusedPaneId, next, direction, `split-${stamp()}`), focusedPaneId),
    );
  },

  resize(workspaceId: string, splitId: string, ratio: number): void {
    patchWorkspace(workspaceId, (ws) => {
      const { layout, focusedPaneId, zoomedPaneId } = layoutOf(ws);
      return withLayout(ws, resizeSplit(layout, splitId, ratio), focusedPaneId, zoomedPaneId);
    });
  },

  toggleZoom(workspaceId: string): void {
    patchWorkspace(workspaceId, (ws) => {
      if (!ws.panes) return ws;
      const { layout, focusedPaneId, zoomedPaneId } = ws.panes;
      return withLayout(ws, layout, focusedPaneId, zoomedPaneId ? null : focusedPaneId);
    });
  },

  setBroadcast(workspaceId: string, on: boolean): void {
    patchWorkspace(workspaceId, (ws) => ({ ...ws, broadcast: on }));
  },

  toggleExcluded(workspaceId: string, tabId: string): void {
    patchWorkspace(workspaceId, (ws) => ({
      ...ws,
      tabs: ws.tabs.map((t) => (t.id === tabId ? { ...t, broadcastExcluded: !t.broadcastExcluded } : t)),
    }));
  },
};

const isTerminal = (tab: WorkspaceTab) => tab.type === "terminal" || tab.type === "local-terminal";

// The terminals typed input goes to from `tabId`: itself alone, or with broadcast on (and itself in the group)
// every terminal a pane shows, but those left out.
export function inputTargets(workspaceId: string, tabId: string): WorkspaceTab[] {
  const ws = useAppStore.getState().workspaces.find((w) => w.id === workspaceId);
  const self = ws?.tabs.find((t) => t.id === tabId);
  if (!ws || !self) return [];
  const group = broadcastGroup(ws);
  return group.some((t) => t.id === tabId) ? group : [self];
}

// The server a tab is on, whose colour and label it shows; none for a local shell.
export function serverOfTab(workspace: Workspace, tab: WorkspaceTab | undefined): string | undefined {
  if (!tab || tab.type === "local-terminal") return undefined;
  return tab.serverId ?? workspace.serverId;
}

export function broadcastGroup(ws: Workspace): WorkspaceTab[] {
  if (!ws.broadcast) return [];
  const shown = new Set(panes(layoutOf(ws).layout).map((p) => p.tabId));
  return ws.tabs.filter((t) => isTerminal(t) && shown.has(t.id) && !t.broadcastExcluded);
}
