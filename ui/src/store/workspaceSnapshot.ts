import { findPane, layoutFromSnapshot, type PaneLayout } from "../lib/paneLayout";
import type { FileBrowserState, VaultTabType, VaultWorkspace, Workspace } from "./types";

// The workspaces written to browser storage so that the next login can rebuild them. The stored shape only
// ever gains optional keys, so a snapshot written by an earlier version still loads.

export const SNAPSHOT_MAX_AGE_MS = 604_800_000; // seven days

export interface SnapshotTab {
  id: string;
  sessionId: string;
  title: string;
  type: string;
  filePath?: string;
  // "ftp" or "ftps" for an FTP file manager or editor; without it a tab is on an SSH session.
  protocol?: string;
  // A terminal's folder as last reported by its shell.
  cwd?: string;
  // A terminal on another server than the workspace's.
  serverId?: string;
  serverName?: string;
  broadcastExcluded?: boolean;
}

export interface SnapshotWorkspace {
  id: string;
  serverId: string;
  serverName: string;
  tabs: SnapshotTab[];
  activeTabId: string | null;
  splitMode: string;
  sftpState?: { remotePath: string; localPath: string };
  // A split tab area; an older snapshot has none and comes back as one pane.
  panes?: { layout: PaneLayout; focusedPaneId: string };
  broadcast?: boolean;
  // How far a workspace with nothing open had got with its server. One whose connection failed is not tried
  // again at the next login (its questions would pop up for nothing); one written without it comes back.
  connection?: SnapshotConnection;
}

export type SnapshotConnection = "connecting" | "ready" | "failed";
const CONNECTION_STATES: readonly unknown[] = ["connecting", "ready", "failed"] satisfies SnapshotConnection[];

// A vault tab; a note's text is never kept here, only which note it shows.
export interface SnapshotVaultTab {
  id: string;
  title: string;
  type: VaultTabType;
  noteId?: string;
}

export interface SnapshotVaultWorkspace {
  id: string;
  projectId: string;
  projectName: string;
  tabs: SnapshotVaultTab[];
  activeTabId: string | null;
}

export interface WorkspaceSnapshot {
  version: 1;
  workspaces: SnapshotWorkspace[];
  activeWorkspaceId: string | null;
  timestamp: number;
  profileName?: string | null;
  vault?: { workspaces: SnapshotVaultWorkspace[]; activeWorkspaceId: string | null };
}

export interface VaultState {
  vaultWorkspaces: VaultWorkspace[];
  activeVaultWorkspaceId: string | null;
}

// A note editor without a saved note has nothing to reopen: its text is not kept.
const keptVaultTab = (tab: { type: string; noteId?: string }) => tab.type !== "note-edit" || !!tab.noteId;

// The file-browser states in creation order (object keys keep insertion order).
export function buildSnapshot(
  workspaces: Workspace[],
  activeWorkspaceId: string | null,
  sftpSessions: Record<string, FileBrowserState>,
  profileName: string | null,
  now: number,
  vault: VaultState = { vaultWorkspaces: [], activeVaultWorkspaceId: null },
): WorkspaceSnapshot {
  const states = Object.values(sftpSessions);
  return {
    version: 1,
    workspaces: workspaces
      .filter((ws) => !ws.quick)
      .map((ws) => {
        const state = states.find((s) => s.serverId === ws.serverId);
        const tabs = ws.tabs.filter((tab) => !tab.readOnly);
        return {
          id: ws.id,
          serverId: ws.serverId,
          serverName: ws.serverName,
          tabs: tabs.map((tab) => ({
            id: tab.id,
            sessionId: tab.sessionId,
            title: tab.title,
            type: tab.type,
            ...(tab.filePath !== undefined ? { filePath: tab.filePath } : {}),
            ...(tab.cwd ? { cwd: tab.cwd } : {}),
            ...(tab.protocol ? { protocol: tab.protocol } : {}),
            ...(tab.serverId ? { serverId: tab.serverId, serverName: tab.serverName ?? "" } : {}),
            ...(tab.broadcastExcluded ? { broadcastExcluded: true } : {}),
          })),
          ...(tabs.length === 0 && ws.connection ? { connection: ws.connection.state } : {}),
          activeTabId: ws.activeTabId,
          splitMode: ws.splitMode,
          ...(ws.panes ? { panes: { layout: ws.panes.layout, focusedPaneId: ws.panes.focusedPaneId } } : {}),
          ...(ws.broadcast ? { broadcast: true } : {}),
          ...(state ? { sftpState: { remotePath: state.remotePath, localPath: state.localPath } } : {}),
        };
      }),
    activeWorkspaceId,
    timestamp: now,
    profileName,
    vault: {
      workspaces: vault.vaultWorkspaces.map((w) => ({
        id: w.id,
        projectId: w.projectId,
        projectName: w.projectName,
        tabs: w.tabs
          .filter(keptVaultTab)
          .map((t) => ({ id: t.id, title: t.title, type: t.type, ...(t.noteId ? { noteId: t.noteId } : {}) })),
        activeTabId: w.activeTabId,
      })),
      activeWorkspaceId: vault.activeVaultWorkspaceId,
    },
  };
}

// Nothing for a missing key, text that is not JSON, or another version.
export function parseSnapshot(text: string | null): WorkspaceSnapshot | null {
  if (!text) return null;
  try {
    const parsed = JSON.parse(text) as Partial<WorkspaceSnapshot> | null;
    if (!parsed || typeof parsed !== "object" || parsed.version !== 1) return null;
    if (!Array.isArray(parsed.workspaces)) return { ...(parsed as WorkspaceSnapshot), workspaces: [] };
    return { ...(parsed as WorkspaceSnapshot), workspaces: parsed.workspaces.map(knownConnection) };
  } catch {
    return null;
  }
}

// A connection state this version does not know reads as none: the workspace comes back, as it always did.
function knownConnection(saved: SnapshotWorkspace): SnapshotWorkspace {
  if (!saved || typeof saved !== "object" || !("connection" in saved)) return saved;
  if (CONNECTION_STATES.includes(saved.connection)) return saved;
  const rest = { ...saved };
  delete rest.connection;
  return rest;
}

// Whether the next login connects a saved workspace again: not when its connection had failed.
export function reconnects(saved: SnapshotWorkspace): boolean {
  return saved.connection !== "failed";
}

// The vault workspaces of a snapshot, as far as they are well formed.
export function snapshotVaultWorkspaces(snapshot: WorkspaceSnapshot): SnapshotVaultWorkspace[] {
  const list = snapshot.vault?.workspaces;
  if (!Array.isArray(list)) return [];
  return list
    .filter((w) => w && typeof w.id === "string" && typeof w.projectId === "string" && Array.isArray(w.tabs))
    .map((w) => ({ ...w, tabs: w.tabs.filter((t) => t && typeof t.id === "string" && keptVaultTab(t)) }));
}

// The panes of a restored workspace over the tabs that came back, or none (one pane, as before panes existed).
export function restoredPanes(saved: SnapshotWorkspace, tabIds: ReadonlySet<string>): Workspace["panes"] {
  const layout = layoutFromSnapshot(saved.panes?.layout, tabIds);
  if (!layout || layout.kind === "pane") return undefined;
  const focus = saved.panes?.focusedPaneId;
  return { layout, focusedPaneId: typeof focus === "string" && findPane(layout, focus) ? focus : "" };
}

export type RestoreDecision = "empty" | "other-profile" | "stale" | "restore";

export function restoreDecision(
  snapshot: WorkspaceSnapshot | null,
  profileName: string | null,
  now: number,
): RestoreDecision {
  if (!snapshot || (snapshot.workspaces.length === 0 && snapshotVaultWorkspaces(snapshot).length === 0)) return "empty";
  // A snapshot without the key belongs to anyone; null is a value of its own.
  if ("profileName" in snapshot && (snapshot.profileName ?? null) !== profileName) return "other-profile";
  if (now - Number(snapshot.timestamp) > SNAPSHOT_MAX_AGE_MS || !Number.isFinite(Number(snapshot.timestamp)))
    return "stale";
  return "restore";
}

// The folder a restored terminal starts in: its own last folder, else (an SSH terminal of a snapshot that
// predates per-tab folders) the folder its workspace's file browser was showing.
export function terminalFolder(tab: SnapshotTab, workspace: SnapshotWorkspace): string | null {
  if (typeof tab.cwd === "string" && tab.cwd) return tab.cwd;
  if (tab.type === "terminal" && typeof workspace.sftpState?.remotePath === "string" && workspace.sftpState.remotePath)
    return workspace.sftpState.remotePath;
  return null;
}

// The folder a terminal's shell reports: OSC 7 ("file://host/path", percent-encoded), or a window title of
// the form "user@host: folder" as the usual shell start-up files set it.
export function folderFromOsc7(data: string): string | null {
  const match = /^file:\/\/[^/]*(\/.*)$/.exec(data);
  if (!match) return null;
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return null;
  }
}

export function folderFromTitle(title: string): string | null {
  const match = /^[^\s@:]+@[^\s:]+: ?(~(?:\/.*)?|\/.*)$/.exec(title);
  return match ? match[1] : null;
}
