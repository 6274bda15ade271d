import { servers as serverApi } from "../lib/api/inventory";
import { ssh } from "../lib/api/remote";
import { parseAddress, type QuickTarget } from "../lib/quickConnect";
import { log, useAppStore } from "./appStore";
import { openTab, stamp } from "./openers";
import type { QuickHost, Server } from "./types";
import { findWorkspace, inventoryStore, patchWorkspace, workspaceStore } from "./workspaces";

// Connecting to a host that is not saved: a workspace of its own (never written to the snapshot) until the
// user saves the host to the inventory.

// A jump host named as a saved server's name, host or user@host.
export function savedJumpHost(servers: Server[], jump: string): Server | undefined {
  return servers.find((s) => s.name === jump || s.host === jump || `${s.username}@${s.host}` === jump);
}

export function quickName(target: { username: string; host: string; port?: number }): string {
  const host = target.host.includes(":") ? `[${target.host}]` : target.host;
  const port = target.port ?? 22;
  return `${target.username}@${host}${port === 22 ? "" : `:${port}`}`;
}

// Opens a terminal on the host in a new workspace; throws the core's error text when it cannot.
export async function quickConnect(target: QuickTarget, username: string, password: string | null): Promise<void> {
  let jumpServerId: string | null = null;
  if (target.jump) {
    const jump = savedJumpHost(useAppStore.getState().servers, target.jump);
    if (!jump) throw new Error(`The jump host ${target.jump} is not saved: save it to the inventory first`);
    jumpServerId = jump.id;
  }
  const host: QuickHost & { port: number } = {
    host: target.host,
    port: target.port,
    username,
    password: target.keyFile ? null : password || null,
    keyFile: target.keyFile,
    jumpServerId,
    agentForwarding: target.agentForwarding,
    x11Forwarding: target.x11Forwarding,
  };
  const sessionId = await ssh.quickConnect(host);
  const name = quickName(host);
  const tabId = `tab-${stamp()}`;
  workspaceStore.addWorkspace({
    id: `workspace-${stamp()}`,
    serverId: `quick-${stamp()}`,
    serverName: name,
    tabs: [{ id: tabId, sessionId, title: name, type: "terminal" }],
    activeTabId: tabId,
    splitMode: "none",
    quick: host,
  });
  log("success", `Connected to ${name} (not saved)`);
}

// The saved SSH server an address names: the same host (in any case) and port, and the same user when the
// address names one; without a user, only a server that is alone on that host and port.
export function savedServerFor(servers: Server[], target: QuickTarget): Server | undefined {
  const host = target.host.toLowerCase();
  const fits = servers.filter(
    (s) =>
      (s.protocol ?? "ssh") === "ssh" &&
      s.host.toLowerCase() === host &&
      (s.port ?? 22) === target.port &&
      (!target.username || s.username === target.username),
  );
  return fits.length === 1 || target.username ? fits[0] : undefined;
}

// An ssh:// address handed to the app (on its command line, or by a later start): a terminal on the saved
// server it names (in that server's workspace), else on the unsaved host. The saved servers are read from the
// profile, not the window's list, which may not have loaded yet at start-up. Throws what stops it.
export async function openAddress(address: string): Promise<void> {
  const parsed = parseAddress(address);
  if (!parsed.ok) throw new Error(parsed.error);
  const { target } = parsed;
  const state = useAppStore.getState();
  if (state.activeApp !== "connectk5") state.setActiveApp("connectk5");
  const saved = savedServerFor(await serverApi.list(), target);
  if (saved) return openSavedServer(saved);
  if (!target.username) throw new Error("The address names no user");
  return quickConnect(target, target.username, null);
}

// A terminal on a saved server, in its workspace (made when it has none).
export async function openSavedServer(saved: Server): Promise<void> {
  const existing = useAppStore.getState().workspaces.find((ws) => ws.serverId === saved.id);
  const id = existing?.id ?? `workspace-${stamp()}`;
  if (existing) workspaceStore.setActiveWorkspace(id);
  else
    workspaceStore.addWorkspace({
      id,
      serverId: saved.id,
      serverName: saved.name,
      tabs: [],
      activeTabId: null,
      splitMode: "none",
    });
  await openTab(id, "terminal");
}

// Saves the workspace's host as a server; the workspace then belongs to it like any other.
export async function saveQuickHost(workspaceId: string): Promise<Server> {
  const quick = findWorkspace(workspaceId)?.quick;
  if (!quick) throw new Error("This workspace is on a saved server already");
  const server = await serverApi.create({
    name: quick.host,
    host: quick.host,
    port: quick.port ?? 22,
    username: quick.username,
    authType: quick.keyFile ? "keyFile" : quick.password ? "password" : "agent",
    protocol: "ssh",
    password: quick.password,
    keyPath: quick.keyFile,
    jumpServerId: quick.jumpServerId,
    agentForwarding: quick.agentForwarding,
    x11Forwarding: quick.x11Forwarding,
  });
  inventoryStore.addServer(server);
  patchWorkspace(workspaceId, (ws) => ({ ...ws, serverId: server.id, serverName: server.name, quick: undefined }));
  log("success", `Saved ${server.name} to the inventory`);
  return server;
}
