import { localShells } from "../../../lib/api/local";
import { connectSsh } from "../../../lib/sshConnect";
import { useAppStore } from "../../../store/appStore";
import { stamp } from "../../../store/openers";
import { terminalTabFields } from "../../../store/terminalConnect";
import type { Server, TabType, WorkspaceTab } from "../../../store/types";
import { terminalFolder, type SnapshotTab, type SnapshotWorkspace } from "../../../store/workspaceSnapshot";
import { isFtp, readRemoteText } from "../files/openEditor";
import { reaching, type WorkspaceSessions } from "./workspaceSessions";

interface TabBase {
  id: string;
  title: string;
  type: TabType;
}

const cwdOf = (folder: string | null) => (folder ? { cwd: folder } : {});
const excludedOf = (tab: SnapshotTab) => (tab.broadcastExcluded ? { broadcastExcluded: true } : {});

// One saved tab on its session; `server` is null in the local workspace.
export async function restoreTab(
  tab: SnapshotTab,
  saved: SnapshotWorkspace,
  server: Server | null,
  sessions: WorkspaceSessions,
): Promise<WorkspaceTab> {
  const base: TabBase = { id: String(tab.id), title: String(tab.title), type: tab.type as TabType };
  const folder = terminalFolder(tab, saved);
  if (base.type === "local-terminal")
    return { ...base, sessionId: await localShells.start(folder), isLocal: true, ...cwdOf(folder) };
  const other = typeof tab.serverId === "string" && tab.serverId !== saved.serverId ? tab.serverId : null;
  if (other && ["terminal", "filemanager", "editor"].includes(base.type))
    return restoreOtherServerTab(tab, base, other, folder);
  if (server) return restoreServerTab(tab, base, server, sessions, folder);
  if (base.type === "tools") return { ...base, sessionId: "", isLocal: true };
  throw new Error(`Unknown tab type: ${base.type}`);
}

// A tab on another server than the workspace's, on a session of its own.
async function restoreOtherServerTab(
  tab: SnapshotTab,
  base: TabBase,
  other: string,
  folder: string | null,
): Promise<WorkspaceTab> {
  const on = { serverId: other, serverName: String(tab.serverName ?? "") };
  if (base.type === "terminal") {
    const sessionId = await reaching(() => connectSsh(other, folder));
    return { ...base, sessionId, ...on, ...cwdOf(folder), ...excludedOf(tab) };
  }
  const sessionId = await reaching(() => connectSsh(other, null, null, false));
  if (base.type === "editor") return { ...base, sessionId, ...on, ...(await reopenFile(tab, false, sessionId)) };
  const username = useAppStore.getState().servers.find((s) => s.id === other)?.username;
  return { ...base, sessionId, ...on, ...(username ? { username } : {}) };
}

// A tab on the workspace's server: a terminal on a session of its own, the others on the shared one.
async function restoreServerTab(
  tab: SnapshotTab,
  base: TabBase,
  server: Server,
  sessions: WorkspaceSessions,
  folder: string | null,
): Promise<WorkspaceTab> {
  if (base.type === "terminal") {
    const kind = terminalTabFields(server.id);
    return { ...base, sessionId: await sessions.terminal(folder), ...cwdOf(folder), ...excludedOf(tab), ...kind };
  }
  const overFtp = isFtp(tab.protocol);
  const sessionId = overFtp ? await sessions.ftp() : await sessions.ssh();
  const protocol = overFtp ? { protocol: tab.protocol } : {};
  if (base.type === "editor")
    return { ...base, sessionId, ...protocol, ...(await reopenFile(tab, overFtp, sessionId)) };
  const filePath = typeof tab.filePath === "string" ? { filePath: tab.filePath } : {};
  const username = base.type === "filemanager" ? { username: server.username } : {};
  return { ...base, sessionId, ...filePath, ...username, ...protocol };
}

// An editor's text is never saved with the workspace: the file is read again as it is now.
async function reopenFile(tab: SnapshotTab, overFtp: boolean, sessionId: string): Promise<Partial<WorkspaceTab>> {
  const path = tab.filePath;
  if (typeof path !== "string" || !path) throw new Error("No file to open");
  const fileContent = await readRemoteText(overFtp ? "ftp" : "sftp", sessionId, path);
  return { title: path.slice(path.lastIndexOf("/") + 1), filePath: path, fileContent, isModified: false };
}

// What an emptied server workspace opens with: a terminal, or an FTP server's file manager.
export async function defaultTab(server: Server, sessions: WorkspaceSessions): Promise<WorkspaceTab> {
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
