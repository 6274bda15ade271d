import { ftp } from "../lib/api/remote";
import { endSession, isConsoleProtocol, sessionKindOf } from "../lib/sessionKind";
import { STORAGE_KEYS, writeKey } from "../lib/storage";
import { findPane, settlePanes } from "../lib/paneLayout";
import { buildSnapshot } from "./workspaceSnapshot";
import { useAppStore } from "./appStore";
import type { Folder, Server, Workspace, WorkspaceConnection, WorkspaceTab } from "./types";

// The connection manager's actions on the store: inventory patches, workspaces and tabs. Every workspace
// action schedules a snapshot write.

const get = useAppStore.getState;
const set = useAppStore.setState;

export const LOCAL_SERVER_ID = "local";

// ---- snapshot ---------------------------------------------------------------------------------------------
let pendingWrite: ReturnType<typeof setTimeout> | undefined;

// While workspaces are being restored their tabs are not all back: the snapshot they come from stays.
let snapshotHeld = false;
export function holdSnapshot(held: boolean): void {
  snapshotHeld = held;
  if (!held) scheduleSnapshot();
}

export function persistWorkspaces(): void {
  clearTimeout(pendingWrite);
  pendingWrite = undefined;
  if (snapshotHeld) return;
  const state = get();
  // After a logout the snapshot written on the way out stays; a late timer must not overwrite it.
  if (!state.isAuthenticated) return;
  const snapshot = buildSnapshot(
    state.workspaces,
    state.activeWorkspaceId,
    state.sftpSessions,
    state.profileName,
    Date.now(),
    state,
  );
  writeKey(STORAGE_KEYS.workspaces, JSON.stringify(snapshot));
}

export function scheduleSnapshot(): void {
  clearTimeout(pendingWrite);
  pendingWrite = setTimeout(persistWorkspaces, 500);
}

// ---- sessions behind tabs ---------------------------------------------------------------------------------
// A session ends with the last tab that uses it, so closed tabs leave no shell or connection behind.
function endTabSession(tab: WorkspaceTab): Promise<unknown> {
  // An FTP file manager's session, or the one an FTP editor tab shares with it.
  if (tab.protocol === "ftp" || tab.protocol === "ftps") return ftp.disconnect(tab.sessionId);
  return endSession(sessionKindOf(tab), tab.sessionId);
}

export function releaseSessions(closed: WorkspaceTab[]): void {
  const inUse = new Set(get().workspaces.flatMap((ws) => ws.tabs.map((tab) => tab.sessionId)));
  const ended = new Set<string>();
  for (const tab of closed) {
    if (!tab.sessionId || inUse.has(tab.sessionId) || ended.has(tab.sessionId)) continue;
    ended.add(tab.sessionId);
    // It may be gone already (the shell exited, the connection dropped).
    endTabSession(tab).catch(() => {});
  }
}

// ---- inventory --------------------------------------------------------------------------------------------
export const inventoryStore = {
  setServers: (servers: Server[]) => set({ servers }),
  addServer: (server: Server) => set((s) => ({ servers: [...s.servers, server] })),
  updateServer: (id: string, patch: Partial<Server>) =>
    set((s) => ({ servers: s.servers.map((server) => (server.id === id ? { ...server, ...patch } : server)) })),
  removeServer: (id: string) => set((s) => ({ servers: s.servers.filter((server) => server.id !== id) })),
  setFolders: (folders: Folder[]) => set({ folders }),
  addFolder: (folder: Folder) => set((s) => ({ folders: [...s.folders, folder] })),
  updateFolder: (id: string, patch: Partial<Folder>) =>
    set((s) => ({ folders: s.folders.map((folder) => (folder.id === id ? { ...folder, ...patch } : folder)) })),
  removeFolder: (id: string) => set((s) => ({ folders: s.folders.filter((folder) => folder.id !== id) })),
};

// ---- workspaces and tabs ----------------------------------------------------------------------------------
// A split workspace's panes follow every change of its tabs (see `settlePanes`).
export function settleWorkspace(ws: Workspace): Workspace {
  if (!ws.panes) return ws;
  const settled = settlePanes(
    { layout: ws.panes.layout, focusedPaneId: ws.panes.focusedPaneId, activeTabId: ws.activeTabId },
    new Set(ws.tabs.map((t) => t.id)),
  );
  const zoomed =
    ws.panes.zoomedPaneId && findPane(settled.layout, ws.panes.zoomedPaneId) ? ws.panes.zoomedPaneId : null;
  return {
    ...ws,
    activeTabId: settled.activeTabId,
    panes: { layout: settled.layout, focusedPaneId: settled.focusedPaneId, zoomedPaneId: zoomed },
  };
}

export function patchWorkspace(id: string, change: (ws: Workspace) => Workspace): void {
  set((s) => ({ workspaces: s.workspaces.map((ws) => (ws.id === id ? settleWorkspace(change(ws)) : ws)) }));
  scheduleSnapshot();
}

export const workspaceStore = {
  addWorkspace(workspace: Workspace): void {
    set((s) => ({ workspaces: [...s.workspaces, workspace], activeWorkspaceId: workspace.id }));
    scheduleSnapshot();
  },

  // A workspace shown while it was being restored gets its tabs; false when it was closed meanwhile.
  fillWorkspace(id: string, restored: Partial<Workspace>): boolean {
    if (!findWorkspace(id)) return false;
    patchWorkspace(id, (ws) => ({ ...ws, ...restored, connection: undefined }));
    return true;
  },

  // When the active one goes, none is active, even if others remain.
  removeWorkspace(id: string): void {
    const closed = get().workspaces.find((ws) => ws.id === id);
    set((s) => ({
      workspaces: s.workspaces.filter((ws) => ws.id !== id),
      activeWorkspaceId: s.activeWorkspaceId === id ? null : s.activeWorkspaceId,
    }));
    if (closed) releaseSessions(closed.tabs);
    if (closed?.connection?.state === "ready" && closed.connection.spareSessionId) {
      const protocol = get().servers.find((server) => server.id === closed.serverId)?.protocol;
      endSession(isConsoleProtocol(protocol) ? protocol : "ssh", closed.connection.spareSessionId).catch(() => {});
    }
    scheduleSnapshot();
  },

  setActiveWorkspace(id: string | null): void {
    set({ activeWorkspaceId: id });
    scheduleSnapshot();
  },

  addTabToWorkspace(workspaceId: string, tab: WorkspaceTab): void {
    patchWorkspace(workspaceId, (ws) => ({ ...ws, tabs: [...ws.tabs, tab], activeTabId: tab.id }));
  },

  // When the active tab goes, the last remaining one becomes active.
  removeTab(workspaceId: string, tabId: string): void {
    const tab = get()
      .workspaces.find((ws) => ws.id === workspaceId)
      ?.tabs.find((t) => t.id === tabId);
    patchWorkspace(workspaceId, (ws) => {
      const tabs = ws.tabs.filter((t) => t.id !== tabId);
      // With panes the focused pane empties instead of taking a tab another pane may show.
      const next = ws.panes ? null : tabs.length ? tabs[tabs.length - 1].id : null;
      const activeTabId = ws.activeTabId === tabId ? next : ws.activeTabId;
      return { ...ws, tabs, activeTabId };
    });
    if (tab) releaseSessions([tab]);
  },

  setConnection(workspaceId: string, connection: WorkspaceConnection): void {
    set((s) => ({ workspaces: s.workspaces.map((ws) => (ws.id === workspaceId ? { ...ws, connection } : ws)) }));
    // The snapshot keeps whether an empty workspace's connection failed.
    scheduleSnapshot();
  },

  setActiveTab(workspaceId: string, tabId: string): void {
    patchWorkspace(workspaceId, (ws) => ({ ...ws, activeTabId: tabId }));
  },

  updateTab(workspaceId: string, tabId: string, fields: Partial<WorkspaceTab>): void {
    patchWorkspace(workspaceId, (ws) => ({
      ...ws,
      tabs: ws.tabs.map((t) => (t.id === tabId ? { ...t, ...fields } : t)),
    }));
  },

  // A reconnected tab moves to its new session; the old one is released once no tab uses it.
  updateTabSession(workspaceId: string, tabId: string, newSessionId: string): void {
    const tab = get()
      .workspaces.find((ws) => ws.id === workspaceId)
      ?.tabs.find((t) => t.id === tabId);
    patchWorkspace(workspaceId, (ws) => ({
      ...ws,
      tabs: ws.tabs.map((t) => (t.id === tabId ? { ...t, sessionId: newSessionId } : t)),
    }));
    if (tab) releaseSessions([tab]);
  },
};

// A terminal tab is named after its server: the name, then "name (2)", ... the first not already a tab's.
export function terminalTitle(serverName: string, tabs: WorkspaceTab[]): string {
  const taken = new Set(tabs.map((t) => t.title));
  for (let n = 1; ; n++) {
    const title = n === 1 ? serverName : `${serverName} (${n})`;
    if (!taken.has(title)) return title;
  }
}

// The tab Ctrl+Tab (`step` 1) or Ctrl+Shift+Tab (-1) goes to: the next one in the workspace; past its last
// (or from an empty workspace) the first of the next workspace (the last of the previous one), wrapping.
export function tabStep(
  workspaces: Workspace[],
  activeWorkspaceId: string | null,
  step: 1 | -1,
): { workspaceId: string; tabId: string | null } | null {
  const at = workspaces.findIndex((ws) => ws.id === activeWorkspaceId);
  if (at < 0) return workspaces.length ? { workspaceId: workspaces[0].id, tabId: workspaces[0].activeTabId } : null;
  const here = workspaces[at];
  const index = here.tabs.findIndex((t) => t.id === here.activeTabId) + step;
  if (index >= 0 && index < here.tabs.length) return { workspaceId: here.id, tabId: here.tabs[index].id };
  const next = workspaces[(at + step + workspaces.length) % workspaces.length];
  const edge = step === 1 ? next.tabs[0] : next.tabs[next.tabs.length - 1];
  return { workspaceId: next.id, tabId: edge?.id ?? null };
}

export function findWorkspace(id: string | null): Workspace | undefined {
  return id ? get().workspaces.find((ws) => ws.id === id) : undefined;
}
