import type { FileBrowserState, Workspace } from "./types";

// The workspaces written to browser storage so that the next login can rebuild them.

export const SNAPSHOT_MAX_AGE_MS = 604_800_000; // seven days

export interface SnapshotTab {
  id: string;
  sessionId: string;
  title: string;
  type: string;
  filePath?: string;
}

export interface SnapshotWorkspace {
  id: string;
  serverId: string;
  serverName: string;
  tabs: SnapshotTab[];
  activeTabId: string | null;
  splitMode: string;
  sftpState?: { remotePath: string; localPath: string };
}

export interface WorkspaceSnapshot {
  version: 1;
  workspaces: SnapshotWorkspace[];
  activeWorkspaceId: string | null;
  timestamp: number;
  profileName?: string | null;
}

// The file-browser states in creation order (object keys keep insertion order).
export function buildSnapshot(
  workspaces: Workspace[],
  activeWorkspaceId: string | null,
  sftpSessions: Record<string, FileBrowserState>,
  profileName: string | null,
  now: number,
): WorkspaceSnapshot {
  const states = Object.values(sftpSessions);
  return {
    version: 1,
    workspaces: workspaces.map((ws) => {
      const state = states.find((s) => s.serverId === ws.serverId);
      return {
        id: ws.id,
        serverId: ws.serverId,
        serverName: ws.serverName,
        tabs: ws.tabs.map((tab) => ({
          id: tab.id,
          sessionId: tab.sessionId,
          title: tab.title,
          type: tab.type,
          ...(tab.filePath !== undefined ? { filePath: tab.filePath } : {}),
        })),
        activeTabId: ws.activeTabId,
        splitMode: ws.splitMode,
        ...(state ? { sftpState: { remotePath: state.remotePath, localPath: state.localPath } } : {}),
      };
    }),
    activeWorkspaceId,
    timestamp: now,
    profileName,
  };
}

// Nothing for a missing key, text that is not JSON, or another version.
export function parseSnapshot(text: string | null): WorkspaceSnapshot | null {
  if (!text) return null;
  try {
    const parsed = JSON.parse(text) as Partial<WorkspaceSnapshot> | null;
    if (!parsed || typeof parsed !== "object" || parsed.version !== 1) return null;
    if (!Array.isArray(parsed.workspaces)) return { ...(parsed as WorkspaceSnapshot), workspaces: [] };
    return parsed as WorkspaceSnapshot;
  } catch {
    return null;
  }
}

export type RestoreDecision = "empty" | "other-profile" | "stale" | "restore";

export function restoreDecision(snapshot: WorkspaceSnapshot | null, profileName: string | null, now: number): RestoreDecision {
  if (!snapshot || snapshot.workspaces.length === 0) return "empty";
  // A snapshot without the key belongs to anyone; null is a value of its own.
  if ("profileName" in snapshot && (snapshot.profileName ?? null) !== profileName) return "other-profile";
  if (now - Number(snapshot.timestamp) > SNAPSHOT_MAX_AGE_MS || !Number.isFinite(Number(snapshot.timestamp))) return "stale";
  return "restore";
}

// The line typed into a restored terminal to return to its directory. The path comes from a remote listing,
// so it is quoted for the shell and refused when it holds control characters (a line break would run the rest).
export function restoreCdLine(remotePath: string): string | null {
  if (!remotePath || /\p{Cc}/u.test(remotePath)) return null;
  return `cd -- '${remotePath.replaceAll("'", "'\\''")}'\n`;
}
