import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Server } from "../lib/contract/records";
import { useAppStore } from "./appStore";
import {
  checkConnection,
  connectServer,
  openLocalTerminal,
  openServerDefault,
  openServerTerminal,
  openTab,
} from "./openers";
import { Refusal, scriptCore, settle, toastsShown, workspaceOf } from "./scriptedCore";
import type { Workspace, WorkspaceTab } from "./types";
import { LOCAL_SERVER_ID, workspaceStore } from "./workspaces";

const state = () => useAppStore.getState();
const logged = () => state().logs.map((entry) => [entry.level, entry.message]);
const ws = (id = "w1") => state().workspaces.find((w) => w.id === id);
const tabsOf = (id = "w1") => ws(id)?.tabs.map(({ title, type, sessionId }) => [title, type, sessionId]);

const server = (id: string, protocol: Server["protocol"] = "ssh") =>
  ({ id, name: id, host: `${id}.example`, port: 22, username: "ops", protocol }) as Server;
const workspace = (tabs: WorkspaceTab[] = [], fields: Partial<Workspace> = {}) =>
  workspaceOf("w1", tabs, { serverId: "web", serverName: "web", ...fields });
const REFUSED = new Refusal("SSH error: Connection refused");

// An answer the test gives when it chooses, to act while a call is under way.
function later<T>() {
  let give!: (value: T) => void;
  const answer = new Promise<T>((resolve) => (give = resolve));
  return { answer: () => answer, give };
}

beforeEach(() => {
  state().logout();
  state().setAuthenticated(true, "Ops");
  useAppStore.setState({ servers: [server("web")] });
});
afterEach(() => {
  delete window.__K5_BRIDGE__;
  localStorage.clear();
});

describe("opening a tab on the workspace's server", () => {
  // Only a terminal's session is logged.
  const unlogged = { logged: false };
  it.each([
    ["terminal", ["web", "terminal", "ssh-1"], "Terminal opened for web", {}],
    ["sftp", ["Files", "filemanager", "ssh-1"], "SFTP browser opened for web", unlogged],
    ["insights", ["Insights", "insights", "ssh-1"], "Insights dashboard opened for web", unlogged],
    ["tools", ["Tools", "tools", "ssh-1"], "Tools opened for web", unlogged],
  ] as const)("a %s connects and opens its tab", async (kind, tab, line, logging) => {
    workspaceStore.addWorkspace(workspace());
    const calls = scriptCore({ ssh_connect: "ssh-1" });
    await openTab("w1", kind);
    expect(calls).toEqual([["ssh_connect", { serverId: "web", directory: null, ...logging }]]);
    expect(tabsOf()).toEqual([tab]);
    expect(ws()?.activeTabId).toBe(ws()?.tabs[0].id);
    expect(logged()).toEqual([["success", line]]);
  });

  it("the file manager's tab knows the user it logs in as", async () => {
    workspaceStore.addWorkspace(workspace());
    scriptCore({ ssh_connect: "ssh-1" });
    await openTab("w1", "sftp");
    expect(ws()?.tabs[0].username).toBe("ops");
  });

  it("a second terminal takes a numbered name; insights and tools are only switched to", async () => {
    const tabs: WorkspaceTab[] = [
      { id: "t1", sessionId: "ssh-1", title: "web", type: "terminal" },
      { id: "t2", sessionId: "ssh-1", title: "Insights", type: "insights" },
      { id: "t3", sessionId: "ssh-1", title: "Tools", type: "tools" },
    ];
    workspaceStore.addWorkspace(workspace(tabs, { activeTabId: "t1" }));
    const calls = scriptCore({ ssh_connect: "ssh-2" });
    await openTab("w1", "insights");
    expect(ws()?.activeTabId).toBe("t2");
    await openTab("w1", "tools");
    expect(ws()?.activeTabId).toBe("t3");
    expect(calls).toEqual([]);
    await openTab("w1", "terminal");
    expect(tabsOf()?.at(-1)).toEqual(["web (2)", "terminal", "ssh-2"]);
  });

  it("the session the connection check left is taken by the first tab only", async () => {
    workspaceStore.addWorkspace(workspace([], { connection: { state: "ready", spareSessionId: "spare" } }));
    const calls = scriptCore({ ssh_connect: "fresh" });
    await openTab("w1", "terminal");
    await openTab("w1", "sftp");
    expect(tabsOf()?.map((tab) => tab[2])).toEqual(["spare", "fresh"]);
    expect(calls).toEqual([["ssh_connect", { serverId: "web", directory: null, logged: false }]]);
    expect(ws()?.connection).toEqual({ state: "ready" });
  });

  it("a workspace closed while connecting ends the session nobody will show", async () => {
    workspaceStore.addWorkspace(workspace());
    const session = later<string>();
    const calls = scriptCore({ ssh_connect: session.answer });
    const opening = openTab("w1", "terminal");
    await settle();
    workspaceStore.removeWorkspace("w1");
    session.give("ssh-late");
    await opening;
    expect(calls).toEqual([
      ["ssh_connect", { serverId: "web", directory: null }],
      ["ssh_disconnect", { sessionId: "ssh-late" }],
    ]);
    expect(logged()).toEqual([]);
  });

  it.each([
    // tabs already open, connection state after, toasts
    [[], { state: "failed", error: REFUSED.text }, []],
    [
      [{ id: "t1", sessionId: "ssh-1", title: "web", type: "terminal" }],
      undefined,
      [["error", `Failed to open terminal: ${REFUSED.text}`]],
    ],
  ] as const)("a failed connect with tabs %j is told in place or by a notice", async (tabs, connection, toasts) => {
    workspaceStore.addWorkspace(workspace([...tabs]));
    scriptCore({ ssh_connect: REFUSED });
    await openTab("w1", "terminal");
    expect(ws()?.tabs).toHaveLength(tabs.length);
    expect(ws()?.connection).toEqual(connection);
    expect(toastsShown()).toEqual(toasts);
    expect(logged()).toEqual([["error", `Failed to open terminal: ${REFUSED.text}`]]);
  });

  it("asks nothing once the profile is let go", async () => {
    workspaceStore.addWorkspace(workspace());
    state().setAuthenticated(false);
    const calls = scriptCore({});
    await openTab("w1", "sftp");
    expect(calls).toEqual([]);
    expect(logged()).toEqual([["error", "Failed to open SFTP browser: Session expired"]]);
  });

  it("an unsaved host reconnects by its own record", async () => {
    const quick = { host: "10.0.0.9", port: 2222, username: "root", password: null };
    workspaceStore.addWorkspace(workspace([], { serverId: "quick-1", quick }));
    const calls = scriptCore({ ssh_quick_connect: "ssh-q" });
    await openTab("w1", "terminal");
    expect(calls).toEqual([["ssh_quick_connect", quick]]);
    expect(tabsOf()).toEqual([["web", "terminal", "ssh-q"]]);
  });
});

describe("the local machine", () => {
  const local = () => workspace([], { id: "w1", serverId: LOCAL_SERVER_ID, serverName: "localhost" });

  it("its terminals and tools need no connection", async () => {
    workspaceStore.addWorkspace(local());
    const calls = scriptCore({ local_shell_start_logged: "local-1" });
    await openTab("w1", "terminal");
    await openTab("w1", "tools");
    expect(calls).toEqual([["local_shell_start_logged", { directory: null }]]);
    expect(tabsOf()).toEqual([
      ["Local Terminal 1", "local-terminal", "local-1"],
      ["Tools", "tools", ""],
    ]);
  });

  it("the bar's button makes the local workspace once and then switches to its terminal", async () => {
    state().setActiveApp("vaultk5");
    const calls = scriptCore({ local_shell_start_logged: "local-1" });
    await openLocalTerminal();
    await openLocalTerminal();
    expect(calls).toEqual([["local_shell_start_logged", { directory: null }]]);
    expect(state().activeApp).toBe("connectk5");
    expect(state().workspaces.map((w) => [w.serverId, w.tabs.length])).toEqual([[LOCAL_SERVER_ID, 1]]);
    expect(logged().map(([, line]) => line)).toEqual([
      "Created localhost workspace",
      "Local terminal opened",
      "Switched to existing local terminal tab",
    ]);
  });

  it("a shell that cannot start says why and opens no tab", async () => {
    workspaceStore.addWorkspace(local());
    scriptCore({ local_shell_start_logged: new Refusal("No shell found") });
    await openTab("w1", "terminal");
    expect(ws()?.tabs).toEqual([]);
    expect(toastsShown()).toEqual([["error", "Failed to open local terminal: No shell found"]]);
  });
});

describe("a terminal of another server in the workspace", () => {
  it("is named after that server and remembers it", async () => {
    workspaceStore.addWorkspace(workspace());
    const calls = scriptCore({ ssh_connect: "ssh-db" });
    await openServerTerminal("w1", server("db"));
    expect(calls).toEqual([["ssh_connect", { serverId: "db", directory: null }]]);
    expect(ws()?.tabs.map((t) => [t.title, t.serverId, t.serverName])).toEqual([["db", "db", "db"]]);
  });

  it("a file manager of that server is named after it and remembers it", async () => {
    workspaceStore.addWorkspace(workspace());
    const calls = scriptCore({ ssh_connect: "ssh-db" });
    await openServerTerminal("w1", server("db"), "sftp");
    expect(calls).toEqual([["ssh_connect", { serverId: "db", directory: null, logged: false }]]);
    expect(ws()?.tabs.map((t) => [t.type, t.title, t.serverId, t.sessionId])).toEqual([
      ["filemanager", "Files: db", "db", "ssh-db"],
    ]);
  });

  it("a refusal is told and opens nothing", async () => {
    workspaceStore.addWorkspace(workspace());
    scriptCore({ ssh_connect: REFUSED });
    await openServerTerminal("w1", server("db"));
    expect(ws()?.tabs).toEqual([]);
    expect(toastsShown()).toEqual([["error", `Failed to open terminal: ${REFUSED.text}`]]);
  });
});

describe("connecting from the server tree", () => {
  it("SSH opens an empty workspace that checks the connection and starts the forwards due", async () => {
    const calls = scriptCore({ ssh_connect: "ssh-1", port_forward_list: [] });
    await connectServer(server("web"));
    await settle();
    expect(calls).toEqual([
      ["ssh_connect", { serverId: "web", directory: null }],
      ["port_forward_list", { serverId: "web" }],
    ]);
    expect(state().workspaces[0].connection).toEqual({ state: "ready", spareSessionId: "ssh-1" });
    expect(state().workspaces[0].tabs).toEqual([]);
  });

  it("a failed check is kept on the workspace", async () => {
    scriptCore({ ssh_connect: REFUSED });
    await connectServer(server("web"));
    expect(state().workspaces[0].connection).toEqual({ state: "failed", error: REFUSED.text });
    expect(logged()).toEqual([["error", `Failed to connect to "web": ${REFUSED.text}`]]);
  });

  it("a workspace closed during the check ends its session", async () => {
    workspaceStore.addWorkspace(workspace());
    const session = later<string>();
    const calls = scriptCore({ ssh_connect: session.answer });
    const checking = checkConnection("w1");
    await settle();
    workspaceStore.removeWorkspace("w1");
    session.give("ssh-late");
    await checking;
    expect(calls.at(-1)).toEqual(["ssh_disconnect", { sessionId: "ssh-late" }]);
  });

  it("a retry on an unsaved host connects by its record and looks for no saved forwards", async () => {
    const quick = { host: "10.0.0.9", port: 22, username: "root", password: null };
    workspaceStore.addWorkspace(
      workspace([], { serverId: "quick-1", quick, connection: { state: "failed", error: "" } }),
    );
    const calls = scriptCore({ ssh_quick_connect: "ssh-q" });
    await checkConnection("w1");
    await settle();
    expect(calls).toEqual([["ssh_quick_connect", quick]]);
    expect(ws()?.connection).toEqual({ state: "ready", spareSessionId: "ssh-q" });
  });

  it.each([
    // preference, whether the check answered before the double-click, the tabs it opens
    [undefined, false, [["web", "terminal", "ssh-1"]]],
    [undefined, true, [["web", "terminal", "ssh-1"]]],
    ["sftp", false, [["Files", "filemanager", "ssh-1"]]],
    ["chooser", false, []],
  ])("a double-click with %s (connected first: %s) opens %j on the checked session", async (choice, first, tabs) => {
    if (choice) state().setPreferences({ serverDoubleClick: choice });
    const session = later<string>();
    const calls = scriptCore({ ssh_connect: session.answer, port_forward_list: [] });
    const clicked = connectServer(server("web"));
    if (first) {
      session.give("ssh-1");
      await clicked;
    }
    void connectServer(server("web")); // the double-click's second click only switches
    openServerDefault(server("web"));
    session.give("ssh-1");
    await clicked;
    await settle();
    expect(tabsOf(state().workspaces[0].id)).toEqual(tabs);
    expect(calls.filter(([name]) => name === "ssh_connect")).toHaveLength(1);
  });

  it("a double-click on a workspace with tabs only shows it", async () => {
    workspaceStore.addWorkspace(workspace([{ id: "t1", sessionId: "s1", title: "web", type: "terminal" }]));
    const calls = scriptCore({});
    openServerDefault(server("web"));
    await settle();
    expect(calls).toEqual([]);
    expect(tabsOf()).toEqual([["web", "terminal", "s1"]]);
  });

  it("FTP connects at once into a file manager", async () => {
    const calls = scriptCore({});
    await connectServer(server("files", "ftps"));
    const [[name, args]] = calls;
    expect(name).toBe("ftp_connect");
    expect(args.serverId).toBe("files");
    const [tab] = state().workspaces[0].tabs;
    expect([tab.sessionId, tab.type, tab.protocol, tab.username]).toEqual([
      args.sessionId,
      "filemanager",
      "ftps",
      "ops",
    ]);
    expect(toastsShown()).toEqual([["success", "FTP connection established"]]);
  });

  it("FTP that cannot connect opens no workspace", async () => {
    scriptCore({ ftp_connect: new Refusal("FTP error: 530 Login incorrect") });
    await connectServer(server("files", "ftp"));
    expect(state().workspaces).toEqual([]);
    expect(toastsShown()).toEqual([["error", "Failed to connect: FTP error: 530 Login incorrect"]]);
  });

  it.each(["ssh", "ftp"] as const)("two clicks on an %s server while it connects connect once", async (protocol) => {
    const session = later<string>();
    const calls = scriptCore({ ssh_connect: session.answer, ftp_connect: session.answer, port_forward_list: [] });
    const first = connectServer(server("web", protocol));
    const second = connectServer(server("web", protocol));
    await settle();
    session.give("s-1");
    await Promise.all([first, second]);
    expect(calls.filter(([name]) => name === `${protocol}_connect`)).toHaveLength(1);
    expect(state().workspaces).toHaveLength(1);
  });

  it("a server with a workspace is switched to, not connected again", async () => {
    workspaceStore.addWorkspace(workspace());
    workspaceStore.addWorkspace(workspace([], { id: "w2", serverId: "db" }));
    const calls = scriptCore({});
    await connectServer(server("web"));
    expect(calls).toEqual([]);
    expect(state().activeWorkspaceId).toBe("w1");
    expect(logged()).toEqual([["info", 'Switched to workspace for "web"']]);
  });
});
