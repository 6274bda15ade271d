import { portForwards, ssh } from "../lib/api/remote";
import { errorText } from "../lib/errors";
import { log } from "./appStore";
import { reconnectFiles } from "./files";
import { loadForwards } from "./forwards";
import { connectWorkspace } from "./openers";
import { findWorkspace, workspaceStore } from "./workspaces";

// What comes back with a terminal that reconnected: the server's forwards and the workspace's file panes and
// insights whose sessions were lost with it.

// Sessions whose connection the core said has ended.
const lostSessions = new Set<string>();

export function noteSessionLost(sessionId: string): void {
  lostSessions.add(sessionId);
}

export function sessionLost(sessionId: string): boolean {
  return lostSessions.has(sessionId);
}

// Tries of an insights tab under way, by tab: its own clock and a terminal that came back may ask at once.
const insightsTries = new Map<string, Promise<string | null>>();

// An insights tab on a new session to its workspace's host: null once it is there, else the failure's text.
export function reconnectInsights(workspaceId: string, tabId: string): Promise<string | null> {
  let attempt = insightsTries.get(tabId);
  if (!attempt) {
    attempt = connectInsights(workspaceId, tabId).finally(() => insightsTries.delete(tabId));
    insightsTries.set(tabId, attempt);
  }
  return attempt;
}

async function connectInsights(workspaceId: string, tabId: string): Promise<string | null> {
  const workspace = findWorkspace(workspaceId);
  if (!workspace) return "the workspace is closed";
  log("info", `Reconnecting insights to ${workspace.serverName}...`);
  try {
    const sessionId = await connectWorkspace(workspace, null, null, false);
    if (!findWorkspace(workspaceId)?.tabs.some((t) => t.id === tabId)) {
      // Closed while it connected: nothing is left to hold the session.
      ssh.disconnect(sessionId).catch(() => {});
      return "the tab is closed";
    }
    workspaceStore.updateTabSession(workspaceId, tabId, sessionId);
    log("success", `Reconnected to ${workspace.serverName}`);
    return null;
  } catch (error) {
    log("error", `Reconnection failed: ${errorText(error)}`);
    return errorText(error);
  }
}

// The server's running forwards whose session ended move to `sessionId`; the workspace's SFTP panes and insights
// on lost sessions of the same server connect again (each pane starts from its saved folders).
export async function bringBackWith(workspaceId: string, serverId: string, sessionId: string): Promise<void> {
  // A host reached by quick connect has no saved forwards.
  if (!findWorkspace(workspaceId)?.quick) await followForwards(serverId, sessionId);
  const workspace = findWorkspace(workspaceId);
  if (!workspace || workspace.serverId !== serverId) return;
  for (const tab of workspace.tabs) {
    if (!lostSessions.has(tab.sessionId)) continue;
    if (tab.type === "filemanager" && (await reconnectFiles(workspace, tab.id))) lostSessions.delete(tab.sessionId);
    if (tab.type === "insights" && (await reconnectInsights(workspace.id, tab.id)) === null)
      lostSessions.delete(tab.sessionId);
  }
}

async function followForwards(serverId: string, sessionId: string): Promise<void> {
  try {
    const moved = await portForwards.followSession(serverId, sessionId);
    for (const f of moved) {
      if (f.status === "active") log("success", `Port forward "${f.name}" restarted on the new connection`);
      else log("error", `Port forward "${f.name}" could not restart: ${f.errorMessage ?? "unknown error"}`);
    }
    if (moved.length > 0) void loadForwards(serverId, true);
  } catch (error) {
    log("error", `Port forwards were not moved to the new connection: ${errorText(error)}`);
  }
}
