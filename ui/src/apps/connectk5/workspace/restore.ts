import { servers } from "../../../lib/api/inventory";
import { localShells } from "../../../lib/api/local";
import { ftp, sftp, ssh } from "../../../lib/api/remote";
import { vaultProjects } from "../../../lib/api/vault";
import { errorText } from "../../../lib/errors";
import { readKey, STORAGE_KEYS } from "../../../lib/storage";
import {
  parseSnapshot,
  reconnects,
  restoreDecision,
  restoredPanes,
  snapshotVaultWorkspaces,
  terminalFolder,
  type SnapshotTab,
  type SnapshotWorkspace,
  type WorkspaceSnapshot,
} from "../../../store/workspaceSnapshot";
import { log, useAppStore } from "../../../store/appStore";
import type { FileBrowserState, Server, TabType, VaultTabType, Workspace, WorkspaceTab } from "../../../store/types";
import {
  holdSnapshot,
  LOCAL_SERVER_ID,
  releaseSessions,
  terminalTitle,
  workspaceStore,
} from "../../../store/workspaces";
import { instantiate } from "../../../lib/savedLayouts";
import { panes as panesOf } from "../../../lib/paneLayout";
import type { SavedLayout } from "../../../lib/contract/records";
import { stamp } from "../../../store/openers";
import { autoStartForwards } from "../../../store/forwards";
import { connectSsh } from "../../../lib/sshConnect";
import { connectTerminal, terminalTabFields } from "../../../store/terminalConnect";
import { isFtp, readRemoteText } from "../files/openEditor";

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
  const made = instantiate(saved.layout, () => `tab-${stamp()}`);
  const known = new Map(store.servers.map((s) => [s.id, s]));
  const home = made?.tabs.find((t) => t.serverId && known.has(t.serverId))?.serverId;
  const local = made?.tabs.some((t) => t.type === "local-terminal");
  if (!made || (!home && !local)) {
    store.addToast("error", `Layout "${saved.name}" names no saved server`);
    return false;
  }
  const serverId = home ?? LOCAL_SERVER_ID;
  const serverName = home ? known.get(home)!.name : "localhost";
  const tabs: SnapshotTab[] = [];
  for (const t of made.tabs) {
    const other = t.serverId && t.serverId !== serverId ? { serverId: t.serverId, serverName: t.serverName } : {};
    const name = t.serverId ? (known.get(t.serverId)?.name ?? t.serverName ?? "") : "";
    const title =
      t.type === "local-terminal"
        ? `Local Terminal ${tabs.length + 1}`
        : t.type === "filemanager"
          ? other.serverId
            ? `Files: ${name}`
            : "Files"
          : terminalTitle(name, tabs as WorkspaceTab[]);
    tabs.push({ id: t.id, sessionId: "", title, type: t.type, ...other });
  }
  const split = made.layout.kind === "split";
  const workspace: SnapshotWorkspace = {
    id: `workspace-${stamp()}`,
    serverId,
    serverName,
    tabs,
    activeTabId: tabs[0]?.id ?? null,
    splitMode: split ? "panes" : "none",
    ...(split ? { panes: { layout: made.layout, focusedPaneId: panesOf(made.layout)[0].id } } : {}),
  };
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

    if (saved.sftpState && server) await restoreBrowsers(saved, tabs);
    const activeTabId = tabs.some((t) => t.id === saved.activeTabId) ? saved.activeTabId : tabs[0].id;
    const panes = restoredPanes(saved, new Set(tabs.map((t) => t.id)));
    const restored = {
      tabs,
      activeTabId,
      splitMode: panes ? ("panes" as const) : ("none" as const),
      ...(panes ? { panes } : {}),
      ...(saved.broadcast === true ? { broadcast: true } : {}),
    };
    if (!workspaceStore.fillWorkspace(saved.id, restored)) {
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

// The sessions of one server workspace being restored: each SSH terminal has its own (the first also carries
// the workspace's other SSH tabs, one connection as before), and the FTP tabs share one FTP session.
class WorkspaceSessions {
  private shared: string | null = null;
  private ftpSession: string | null = null;

  constructor(private readonly serverId: string) {}

  // The SSH session the workspace's tabs share, once one is open.
  sshSession(): string | null {
    return this.shared;
  }

  opened(): boolean {
    return this.shared !== null || this.ftpSession !== null;
  }

  // A terminal's own session in `folder` (null: the home folder).
  async terminal(folder: string | null): Promise<string> {
    const id = await reaching(() => connectTerminal(this.serverId, folder));
    this.shared ??= id;
    return id;
  }

  async ssh(): Promise<string> {
    // A session for files or insights only: not logged.
    return (this.shared ??= await reaching(() => connectSsh(this.serverId, null, null, false)));
  }

  async ftp(): Promise<string> {
    if (this.ftpSession) return this.ftpSession;
    const id = `ftp-${stamp()}`;
    await reaching(() => ftp.connect(id, this.serverId));
    return (this.ftpSession = id);
  }

  // A session opened for tabs that then failed has nothing to live in.
  releaseUnused(tabs: WorkspaceTab[]): void {
    const used = new Set(tabs.map((t) => t.sessionId));
    if (this.shared && !used.has(this.shared)) ssh.disconnect(this.shared).catch(() => {});
    if (this.ftpSession && !used.has(this.ftpSession)) ftp.disconnect(this.ftpSession).catch(() => {});
  }
}

// A connection that fails says so in the restore's log line.
async function reaching<T>(connect: () => Promise<T>): Promise<T> {
  try {
    return await connect();
  } catch (error) {
    throw new Error(`Failed to connect to server: ${errorText(error)}`, { cause: error });
  }
}

// What an emptied server workspace opens with: a terminal, or an FTP server's file manager.
async function defaultTab(server: Server, sessions: WorkspaceSessions): Promise<WorkspaceTab> {
  const id = `tab-${stamp()}`;
  if (!isFtp(server.protocol))
    return {
      id,
      sessionId: await sessions.terminal(null),
      title: server.name,
      type: "terminal",
      ...terminalTabFields(server.id),
    };
  const protocol = server.protocol ?? "ftp";
  return {
    id,
    sessionId: await sessions.ftp(),
    title: "Files",
    type: "filemanager",
    username: server.username,
    protocol,
  };
}

// One tab on its session.
async function restoreTab(
  tab: SnapshotTab,
  saved: SnapshotWorkspace,
  server: Server | null,
  sessions: WorkspaceSessions,
): Promise<WorkspaceTab> {
  const type = tab.type as TabType;
  const base = { id: String(tab.id), title: String(tab.title), type };
  const folder = terminalFolder(tab, saved);
  const cwd = folder ? { cwd: folder } : {};
  if (type === "local-terminal") return { ...base, sessionId: await localShells.start(folder), isLocal: true, ...cwd };
  const other = typeof tab.serverId === "string" && tab.serverId !== saved.serverId ? tab.serverId : null;
  if (type === "terminal" && other) {
    const sessionId = await reaching(() => connectSsh(other, folder));
    const extra = { serverId: other, serverName: String(tab.serverName ?? ""), ...cwd };
    return { ...base, sessionId, ...extra, ...(tab.broadcastExcluded ? { broadcastExcluded: true } : {}) };
  }
  if (other && (type === "filemanager" || type === "editor")) {
    // Files of another server than the workspace's, on a session of their own.
    const sessionId = await reaching(() => connectSsh(other, null, null, false));
    const on = { serverId: other, serverName: String(tab.serverName ?? "") };
    if (type === "editor") return { ...base, sessionId, ...on, ...(await reopenFile(tab, false, sessionId)) };
    const username = useAppStore.getState().servers.find((s) => s.id === other)?.username;
    return { ...base, sessionId, ...on, ...(username ? { username } : {}) };
  }
  if (!server) {
    if (type === "tools") return { ...base, sessionId: "", isLocal: true };
    throw new Error(`Unknown tab type: ${type}`);
  }
  if (type === "terminal") {
    const excluded = tab.broadcastExcluded ? { broadcastExcluded: true } : {};
    const kind = terminalTabFields(server.id);
    return { ...base, sessionId: await sessions.terminal(folder), ...cwd, ...excluded, ...kind };
  }
  const overFtp = isFtp(tab.protocol);
  const sessionId = overFtp ? await sessions.ftp() : await sessions.ssh();
  const protocol = overFtp ? { protocol: tab.protocol } : {};
  if (type === "editor") return { ...base, sessionId, ...protocol, ...(await reopenFile(tab, overFtp, sessionId)) };
  const filePath = typeof tab.filePath === "string" ? { filePath: tab.filePath } : {};
  const username = type === "filemanager" ? { username: server.username } : {};
  return { ...base, sessionId, ...filePath, ...username, ...protocol };
}

// An editor's text is never saved with the workspace: the file is read again as it is now.
async function reopenFile(tab: SnapshotTab, overFtp: boolean, sessionId: string): Promise<Partial<WorkspaceTab>> {
  const path = tab.filePath;
  if (typeof path !== "string" || !path) throw new Error("No file to open");
  const fileContent = await readRemoteText(overFtp ? "ftp" : "sftp", sessionId, path);
  return { title: path.slice(path.lastIndexOf("/") + 1), filePath: path, fileContent, isModified: false };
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
