import { portForwards } from "../lib/api/remote";
import { errorText } from "../lib/errors";
import { log } from "./appStore";
import { reconnectFiles } from "./files";
import { loadForwards } from "./forwards";
import { findWorkspace } from "./workspaces";

// What comes back with a terminal that reconnected: the server's forwards and the workspace's file panes whose
// sessions were lost with it.

// Sessions whose connection the core said has ended.
const lostSessions = new Set<string>();

export function noteSessionLost(sessionId: string): void {
  lostSessions.add(sessionId);
}

export function sessionLost(sessionId: string): boolean {
  return lostSessions.has(sessionId);
}

// The server's running forwards whose session ended move to `sessionId`; the workspace's SFTP panes on lost
// sessions of the same server connect again (each starts from its saved folders).
export async function bringBackWith(workspaceId: string, serverId: string, sessionId: string): Promise<void> {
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
  const workspace = findWorkspace(workspaceId);
  if (!workspace || workspace.serverId !== serverId) return;
  for (const tab of workspace.tabs) {
    if (tab.type !== "filemanager" || !lostSessions.has(tab.sessionId)) continue;
    if (await reconnectFiles(workspace, tab.id)) lostSessions.delete(tab.sessionId);
  }
}
