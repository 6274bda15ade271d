import { localShells } from "../lib/api/local";
import { ftp, ssh } from "../lib/api/remote";
import { errorText } from "../lib/errors";
import { log, useAppStore } from "./appStore";
import type { Server, TabType, Workspace, WorkspaceTab } from "./types";
import { findWorkspace, LOCAL_SERVER_ID, terminalTitle, workspaceStore } from "./workspaces";
import { endSession, isConsoleProtocol } from "../lib/sessionKind";
import { connectTerminal, consoleProtocolOf, terminalTabFields } from "./terminalConnect";
import { autoStartForwards } from "./forwards";

// The tab openers of a workspace and the connection manager's connect steps.

export type OpenerKind = "terminal" | "sftp" | "insights" | "tools";

const store = () => useAppStore.getState();

const WHAT: Record<OpenerKind, string> = {
  terminal: "terminal",
  sftp: "SFTP browser",
  insights: "insights dashboard",
  tools: "tools",
};

// Ids carry the time in milliseconds; two made in the same millisecond still differ.
let lastStamp = 0;
export function stamp(): number {
  lastStamp = Math.max(Date.now(), lastStamp + 1);
  return lastStamp;
}

function addTab(workspace: Workspace, fields: Omit<WorkspaceTab, "id">): void {
  workspaceStore.addTabToWorkspace(workspace.id, { id: `tab-${stamp()}`, ...fields });
}

function switchToExisting(workspace: Workspace, type: TabType, line: string): boolean {
  const tab = workspace.tabs.find((t) => t.type === type);
  if (!tab) return false;
  workspaceStore.setActiveTab(workspace.id, tab.id);
  log("info", line);
  return true;
}

export async function openLocalTerminalTab(workspace: Workspace): Promise<void> {
  try {
    const sessionId = await localShells.start();
    const n = (findWorkspace(workspace.id)?.tabs.length ?? 0) + 1;
    addTab(workspace, { sessionId, title: `Local Terminal ${n}`, type: "local-terminal", isLocal: true });
    log("success", "Local terminal opened");
    store().addToast("success", "Local terminal opened");
  } catch (error) {
    const text = `Failed to open local terminal: ${errorText(error)}`;
    store().addToast("error", text);
    log("error", text);
  }
}

// A session on the workspace's server, or on its unsaved host.
export function connectWorkspace(
  workspace: Pick<Workspace, "serverId" | "quick">,
  directory: string | null = null,
  continueLogOf: string | null = null,
  logged = true,
): Promise<string> {
  return workspace.quick
    ? ssh.quickConnect(workspace.quick, directory, continueLogOf)
    : connectTerminal(workspace.serverId, directory, continueLogOf, logged);
}

// The tab a workspace's new session was opened for.
function addOpenedTab(current: Workspace, kind: OpenerKind, sessionId: string) {
  const name = current.serverName;
  if (kind === "terminal") {
    const fields = terminalTabFields(current.serverId);
    addTab(current, { sessionId, title: terminalTitle(name, current.tabs), type: "terminal", ...fields });
    log("success", `Terminal opened for ${name}`);
  } else if (kind === "sftp") {
    const username = store().servers.find((s) => s.id === current.serverId)?.username;
    addTab(current, { sessionId, title: "Files", type: "filemanager", username });
    log("success", `SFTP browser opened for ${name}`);
  } else if (kind === "insights") {
    addTab(current, { sessionId, title: "Insights", type: "insights" });
    log("success", `Insights dashboard opened for ${name}`);
  } else {
    addTab(current, { sessionId, title: "Tools", type: "tools" });
    log("success", `Tools opened for ${name}`);
  }
}

export async function openTab(workspaceId: string, kind: OpenerKind): Promise<void> {
  const workspace = findWorkspace(workspaceId);
  if (!workspace) return;
  const isLocalWorkspace = workspace.serverId === LOCAL_SERVER_ID;
  if (isLocalWorkspace && kind === "terminal") return openLocalTerminalTab(workspace);
  if (kind === "insights" && switchToExisting(workspace, "insights", "Switched to existing insights dashboard")) return;
  if (kind === "tools") {
    if (switchToExisting(workspace, "tools", "Switched to existing tools tab")) return;
    if (isLocalWorkspace) {
      addTab(workspace, { sessionId: "", title: "Tools", type: "tools", isLocal: true });
      log("success", "Tools opened (local mode)");
      return;
    }
  }
  if (!store().isAuthenticated) {
    store().addToast("error", "Session expired. Please login again.");
    log("error", `Failed to open ${WHAT[kind]}: Session expired`);
    return;
  }
  const consoleProtocol = consoleProtocolOf(workspace.serverId);
  if (consoleProtocol && kind !== "terminal") {
    log("error", `Failed to open ${WHAT[kind]}: a ${consoleProtocol} server has terminals only`);
    return;
  }
  try {
    // Only a terminal's session is logged.
    const sessionId =
      (await takeSpareSession(workspaceId)) ?? (await connectWorkspace(workspace, null, null, kind === "terminal"));
    const current = findWorkspace(workspaceId);
    if (!current) {
      // The workspace closed while connecting: the new session has no tab to live in.
      endSession(consoleProtocol ?? "ssh", sessionId).catch(() => {});
      return;
    }
    addOpenedTab(current, kind, sessionId);
  } catch (error) {
    const text = `Failed to open ${WHAT[kind]}: ${errorText(error)}`;
    log("error", text);
    // An empty workspace tells it in place; one with tabs on screen gets a notice.
    if (findWorkspace(workspaceId)?.tabs.length === 0)
      workspaceStore.setConnection(workspaceId, { state: "failed", error: errorText(error) });
    else store().addToast("error", text);
  }
}

// A terminal (or an SFTP file manager) on any saved server in the workspace's focused pane; another server's
// is named after it.
export async function openServerTerminal(
  workspaceId: string,
  server: Server,
  kind: "terminal" | "sftp" = "terminal",
): Promise<void> {
  const workspace = findWorkspace(workspaceId);
  if (!workspace) return;
  if (server.id === workspace.serverId) return openTab(workspaceId, kind);
  const sessionKind = isConsoleProtocol(server.protocol) ? server.protocol : "ssh";
  if (sessionKind !== "ssh" && kind !== "terminal") return;
  try {
    const sessionId = await connectTerminal(server.id, null, null, kind === "terminal");
    const current = findWorkspace(workspaceId);
    if (!current) {
      endSession(sessionKind, sessionId).catch(() => {});
      return;
    }
    const on = { serverId: server.id, serverName: server.name, ...terminalTabFields(server.id) };
    if (kind === "sftp") {
      addTab(current, {
        sessionId,
        title: `Files: ${server.name}`,
        type: "filemanager",
        username: server.username,
        ...on,
      });
      log("success", `SFTP browser opened for ${server.name}`);
      return;
    }
    addTab(current, { sessionId, title: terminalTitle(server.name, current.tabs), type: "terminal", ...on });
    log("success", `Terminal opened for ${server.name}`);
  } catch (error) {
    const text = `Failed to open ${WHAT[kind]}: ${errorText(error)}`;
    log("error", text);
    store().addToast("error", text);
  }
}

// The session a workspace's connection check left for its first tab, taken once.
async function takeSpareSession(workspaceId: string): Promise<string | undefined> {
  const connection = findWorkspace(workspaceId)?.connection;
  if (connection?.state !== "ready" || !connection.spareSessionId) return undefined;
  workspaceStore.setConnection(workspaceId, { state: "ready" });
  return connection.spareSessionId;
}

// What a double-click asked a workspace still connecting to open once it is connected.
const openOnConnect = new Map<string, OpenerKind>();

// A double-click on a server: its workspace (opened by the click before) opens what the preferences name, a
// terminal unless they say otherwise, once connected; "chooser" leaves the choice. A workspace that has tabs
// already is only shown, and an FTP server's opens on its files anyway.
export function openServerDefault(server: Server): void {
  const choice = store().preferences.serverDoubleClick;
  const kind: OpenerKind | null = choice === "chooser" ? null : choice === "sftp" ? "sftp" : "terminal";
  const workspace = store().workspaces.find((ws) => ws.serverId === server.id);
  if (!kind || !workspace || workspace.tabs.length > 0) return;
  if (workspace.connection?.state === "ready") void openTab(workspace.id, kind);
  else if (workspace.connection?.state === "connecting") openOnConnect.set(workspace.id, kind);
}

// Connects to the workspace's server, so that the workspace can say whether it is reachable before anything opens.
export async function checkConnection(workspaceId: string): Promise<void> {
  const workspace = findWorkspace(workspaceId);
  if (!workspace) return;
  workspaceStore.setConnection(workspaceId, { state: "connecting" });
  try {
    const sessionId = await connectWorkspace(workspace);
    if (!findWorkspace(workspaceId)) {
      endSession(consoleProtocolOf(workspace.serverId) ?? "ssh", sessionId).catch(() => {});
      return;
    }
    workspaceStore.setConnection(workspaceId, { state: "ready", spareSessionId: sessionId });
    log("success", `Connected to "${workspace.serverName}" - Choose what to open`);
    // An unsaved host has no saved forwards.
    if (!workspace.quick) void autoStartForwards({ serverId: workspace.serverId, sessionId });
    const wanted = openOnConnect.get(workspaceId);
    openOnConnect.delete(workspaceId);
    if (wanted) await openTab(workspaceId, wanted);
  } catch (error) {
    openOnConnect.delete(workspaceId);
    if (!findWorkspace(workspaceId)) return;
    workspaceStore.setConnection(workspaceId, { state: "failed", error: errorText(error) });
    log("error", `Failed to connect to "${workspace.serverName}": ${errorText(error)}`);
  }
}

const ftpConnecting = new Set<string>();

// A server row clicked: FTP connects at once with a file manager; SSH opens an empty workspace to choose from.
export async function connectServer(server: Server): Promise<void> {
  const existing = store().workspaces.find((ws) => ws.serverId === server.id);
  const isFtp = server.protocol === "ftp" || server.protocol === "ftps";
  if (existing) {
    workspaceStore.setActiveWorkspace(existing.id);
    log(
      "info",
      isFtp ? `Switched to FTP workspace for "${server.name}"` : `Switched to workspace for "${server.name}"`,
    );
    return;
  }
  const ms = stamp();
  if (!isFtp) {
    const id = `workspace-${ms}`;
    workspaceStore.addWorkspace({
      id,
      serverId: server.id,
      serverName: server.name,
      tabs: [],
      activeTabId: null,
      splitMode: "none",
    });
    await checkConnection(id);
    // A console server's workspace is its terminal: nothing else to choose.
    if (isConsoleProtocol(server.protocol)) await openTab(id, "terminal");
    return;
  }
  // An FTP workspace shows once connected: a second click meanwhile must not connect again.
  if (ftpConnecting.has(server.id)) return;
  ftpConnecting.add(server.id);
  const sessionId = `ftp-${ms}`;
  try {
    await ftp.connect(sessionId, server.id);
    const tabId = `tab-${stamp()}`;
    workspaceStore.addWorkspace({
      id: `workspace-${ms}`,
      serverId: server.id,
      serverName: server.name,
      tabs: [
        {
          id: tabId,
          sessionId,
          title: "Files",
          type: "filemanager",
          username: server.username,
          protocol: server.protocol ?? "ftp",
        },
      ],
      activeTabId: tabId,
      splitMode: "none",
    });
    log("success", `Connected to FTP server: ${server.name}`);
    store().addToast("success", "FTP connection established");
  } catch (error) {
    store().addToast("error", `Failed to connect: ${errorText(error)}`);
  } finally {
    ftpConnecting.delete(server.id);
  }
}

// The navigation bar's local-terminal button.
export async function openLocalTerminal(): Promise<void> {
  if (store().activeApp !== "connectk5") store().setActiveApp("connectk5");
  let workspace = store().workspaces.find((ws) => ws.serverId === LOCAL_SERVER_ID);
  const terminal = workspace?.tabs.find((t) => t.type === "local-terminal");
  if (workspace && terminal) {
    workspaceStore.setActiveWorkspace(workspace.id);
    workspaceStore.setActiveTab(workspace.id, terminal.id);
    log("info", "Switched to existing local terminal tab");
    return;
  }
  if (!workspace) {
    workspace = {
      id: `workspace-local-${stamp()}`,
      serverId: LOCAL_SERVER_ID,
      serverName: "localhost",
      tabs: [],
      activeTabId: null,
      splitMode: "none",
    };
    workspaceStore.addWorkspace(workspace);
    log("info", "Created localhost workspace");
  } else {
    workspaceStore.setActiveWorkspace(workspace.id);
  }
  await openLocalTerminalTab(workspace);
}

// The server's workspace in Connect-K5, shown; made (without connecting) when it has none.
function showServerWorkspace(server: Server): Workspace {
  store().setActiveApp("connectk5");
  const existing = store().workspaces.find((ws) => ws.serverId === server.id && !ws.quick);
  if (existing) {
    workspaceStore.setActiveWorkspace(existing.id);
    return existing;
  }
  const workspace: Workspace = {
    id: `workspace-${stamp()}`,
    serverId: server.id,
    serverName: server.name,
    tabs: [],
    activeTabId: null,
    splitMode: "none",
  };
  workspaceStore.addWorkspace(workspace);
  return workspace;
}

// Text that is no file (a host's answer to a run) in a read-only editor tab of the server's workspace.
export function openTextInEditor(server: Server, title: string, text: string): void {
  const workspace = showServerWorkspace(server);
  addTab(workspace, { sessionId: "", title, type: "editor", filePath: title, fileContent: text, readOnly: true });
  log("success", `Opened ${title} in editor`);
}

// A terminal on the server, in its workspace of Connect-K5.
export async function openTerminalOn(server: Server): Promise<void> {
  const workspace = showServerWorkspace(server);
  if (workspace.tabs.length === 0 && !workspace.connection) await checkConnection(workspace.id);
  await openTab(workspace.id, "terminal");
}
