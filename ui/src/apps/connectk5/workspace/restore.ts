import { servers } from "../../../lib/api/inventory";
import { ftp, sftp } from "../../../lib/api/remote";
import { vaultProjects } from "../../../lib/api/vault";
import type { SavedLayout } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { readKey, STORAGE_KEYS } from "../../../lib/storage";
import { log, useAppStore } from "../../../store/appStore";
import { autoStartForwards } from "../../../store/forwards";
import { stamp } from "../../../store/openers";
import type { FileBrowserState, Server, TabType, VaultTabType, Workspace, WorkspaceTab } from "../../../store/types";
import {
  parseSnapshot,
  reconnects,
  restoreDecision,
  restoredPanes,
  snapshotVaultWorkspaces,
  type SnapshotWorkspace,
  type WorkspaceSnapshot,
} from "../../../store/workspaceSnapshot";
import { holdSnapshot, LOCAL_SERVER_ID, releaseSessions, workspaceStore } from "../../../store/workspaces";
import { isFtp } from "../files/openEditor";
import { layoutWorkspace } from "./layoutWorkspace";
import { defaultTab, restoreTab } from "./restoreTab";
import { WorkspaceSessions } from "./workspaceSessions";

const TAB_TYPES: TabType[] = ["terminal", "local-terminal", "filemanager", "insights", "tools", "editor"];
const VAULT_TAB_TYPES: VaultTabType[] = [
  "dashboard",
  "notes-list",
  "note-edit",
  "credentials-list",
  "ssh-list",
  "apikeys-list",
  "commands-list",
  "whiteboard",
];

let attempted = false;

// A logout ends the sessions; the next login rebuilds them from the snapshot written on the way out.
useAppStore.subscribe((now, before) => {
  if (before.isAuthenticated && !now.isAuthenticated) attempted = false;
});

// Rebuilds the workspaces of the last snapshot, once per login: each terminal in its own folder on a
// session of its own, the other tabs of a server's workspace on one shared session (an FTP server's on one
// FTP session), file browsers at their folders, editors with their file's current text, local shells and
// the vault's open projects.
export async function attemptRestoration(): Promise<void> {
  if (attempted) return;
  attempted = true;
  try {
    const snapshot = parseSnapshot(readKey(STORAGE_KEYS.workspaces));
    const decision = restoreDecision(snapshot, useAppStore.getState().profileName, Date.now());
    if (decision === "empty" || !snapshot) return log("info", "No workspaces to restore");
    if (decision === "other-profile")
      return log("info", "Workspace data belongs to a different profile, skipping restoration");
    if (decision === "stale") return log("info", "Workspace data is stale (>7 days), skipping restoration");

    await restoreVault(snapshot);
    if (snapshot.workspaces.length === 0) return;
    log("info", `Attempting to restore ${snapshot.workspaces.length} workspace(s)`);
    const stored = new Set((await servers.list()).map((s) => s.id));
    const due = snapshot.workspaces.filter((saved) => {
      if (saved.serverId !== LOCAL_SERVER_ID && !stored.has(saved.serverId)) {
        log("warning", `Server ${saved.serverName} no longer exists, skipping workspace`);
        return false;
      }
      if (reconnects(saved)) return true;
      log("info", `Workspace for ${saved.serverName} had failed to connect, not reconnected`);
      return false;
    });
    // Every workspace is on screen at once, each saying it connects, so the server's row switches to it
    // instead of opening a second one; they all connect together.
    for (const saved of due) workspaceStore.addWorkspace(placeholder(saved));
    holdSnapshot(true);
    try {
      await Promise.all(due.map(restoreFromServer));
    } finally {
      holdSnapshot(false);
    }
  } catch (error) {
    log("error", `Error restoring workspace: ${errorText(error)}`);
  }
}

// A saved layout opens as a new workspace on its first server that is still saved (or the local machine),
// each pane connecting as a restored workspace's tabs do. False, with a notice, when nothing can open.
export async function openSavedLayout(saved: SavedLayout): Promise<boolean> {
  const store = useAppStore.getState();
  const workspace = layoutWorkspace(saved.layout, store.servers, stamp);
  if (!workspace) {
    store.addToast("error", `Layout "${saved.name}" names no saved server`);
    return false;
  }
  workspaceStore.addWorkspace(placeholder(workspace));
  await restoreFromServer(workspace);
  return true;
}

function placeholder(saved: SnapshotWorkspace): Workspace {
  const { id, serverId, serverName } = saved;
  return {
    id,
    serverId,
    serverName,
    tabs: [],
    activeTabId: null,
    splitMode: "none",
    connection: { state: "connecting" },
  };
}

async function restoreFromServer(saved: SnapshotWorkspace): Promise<void> {
  if (saved.serverId === LOCAL_SERVER_ID) return restoreWorkspace(saved, null);
  let server: Server;
  try {
    server = await servers.get(saved.serverId);
  } catch {
    workspaceStore.removeWorkspace(saved.id);
    log("warning", `Server ${saved.serverName} is not available, skipping workspace`);
    return;
  }
  return restoreWorkspace(saved, server);
}

// The vault's open projects, those that still exist, with the tabs that can show again.
async function restoreVault(snapshot: WorkspaceSnapshot): Promise<void> {
  const saved = snapshotVaultWorkspaces(snapshot);
  if (saved.length === 0) return;
  const projects = new Map((await vaultProjects.list()).map((p) => [p.id, p]));
  const store = useAppStore.getState();
  for (const w of saved) {
    const project = projects.get(w.projectId);
    if (!project || store.vaultWorkspaces.some((open) => open.projectId === w.projectId)) continue;
    const tabs = w.tabs
      .filter((t) => VAULT_TAB_TYPES.includes(t.type))
      .map((t) => ({ id: t.id, title: String(t.title), type: t.type, ...(t.noteId ? { noteId: t.noteId } : {}) }));
    const activeTabId = tabs.some((t) => t.id === w.activeTabId) ? w.activeTabId : (tabs[0]?.id ?? null);
    store.addVaultWorkspace({ id: w.id, projectId: project.id, projectName: project.name, tabs, activeTabId });
  }
  const active = snapshot.vault?.activeWorkspaceId;
  if (active && useAppStore.getState().vaultWorkspaces.some((w) => w.id === active))
    store.setActiveVaultWorkspace(active);
}

// One saved workspace; `server` is null for the local one.
async function restoreWorkspace(saved: SnapshotWorkspace, server: Server | null): Promise<void> {
  const notes: string[] = [];
  const name = saved.serverName;
  const sessions = new WorkspaceSessions(saved.serverId);
  try {
    const tabs = await restoreTabs(saved, server, sessions, notes);
    if (saved.sftpState && server) await restoreBrowsers(saved, tabs);
    if (!workspaceStore.fillWorkspace(saved.id, restoredLayout(saved, tabs))) {
      // Closed while it was being restored: its sessions have nothing to live in.
      releaseSessions(tabs);
      return;
    }
    sessions.releaseUnused(tabs);
    for (const note of notes) log("warning", note);
    log("success", `Restored workspace for ${name}`);
    const sessionId = sessions.sshSession();
    if (sessionId) void autoStartForwards({ serverId: saved.serverId, sessionId });
  } catch (error) {
    sessions.releaseUnused([]);
    workspaceStore.removeWorkspace(saved.id);
    log("error", `Failed to restore workspace for ${name}`);
    for (const note of notes.length ? notes : [errorText(error)]) log("error", note);
  }
}

// The saved tabs that come back, each failure a note; a server workspace left with none opens its default tab.
async function restoreTabs(
  saved: SnapshotWorkspace,
  server: Server | null,
  sessions: WorkspaceSessions,
  notes: string[],
): Promise<WorkspaceTab[]> {
  const savedTabs = (Array.isArray(saved.tabs) ? saved.tabs : []).filter((tab) => {
    if (TAB_TYPES.includes(tab.type as TabType)) return true;
    notes.push(`Failed to restore tab "${tab.title}": Unknown tab type: ${tab.type}`);
    return false;
  });
  const tabs: WorkspaceTab[] = [];
  for (const tab of savedTabs) {
    try {
      tabs.push(await restoreTab(tab, saved, server, sessions));
    } catch (error) {
      // The server itself unreachable fails the whole workspace; anything later, that tab alone.
      if (server && tabs.length === 0 && !sessions.opened()) throw error;
      notes.push(`Failed to restore tab "${tab.title}": ${errorText(error)}`);
    }
  }
  if (server && tabs.length === 0) {
    tabs.push(await defaultTab(server, sessions));
    notes.push(
      isFtp(server.protocol)
        ? "No tabs could be restored, created default file manager tab"
        : "No tabs could be restored, created default terminal tab",
    );
  }
  if (tabs.length === 0) throw new Error("No tabs could be restored");
  return tabs;
}

// The active tab, panes and broadcast of the saved workspace, as far as its tabs came back.
function restoredLayout(saved: SnapshotWorkspace, tabs: WorkspaceTab[]): Partial<Workspace> {
  const activeTabId = tabs.some((t) => t.id === saved.activeTabId) ? saved.activeTabId : tabs[0].id;
  const panes = restoredPanes(saved, new Set(tabs.map((t) => t.id)));
  return {
    tabs,
    activeTabId,
    splitMode: panes ? "panes" : "none",
    ...(panes ? { panes } : {}),
    ...(saved.broadcast === true ? { broadcast: true } : {}),
  };
}

// Each file browser opens at the saved folder when the server still lists it.
async function restoreBrowsers(saved: SnapshotWorkspace, tabs: WorkspaceTab[]): Promise<void> {
  const { remotePath, localPath } = saved.sftpState!;
  const browsers = tabs.filter((t) => t.type === "filemanager" && !t.serverId);
  if (browsers.length === 0) return;
  const overFtp = isFtp(browsers[0].protocol);
  try {
    await (overFtp ? ftp : sftp).list(browsers[0].sessionId, remotePath);
  } catch {
    const what = overFtp ? "FTP" : "SFTP";
    log("warning", `Failed to restore ${what} session: Error: Cannot access remote path: ${remotePath}`);
    return;
  }
  const state: FileBrowserState = { serverId: saved.serverId, remotePath, localPath };
  useAppStore.setState((s) => ({
    sftpSessions: { ...s.sftpSessions, ...Object.fromEntries(browsers.map((t) => [t.id, { ...state }])) },
  }));
}
