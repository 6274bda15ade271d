import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Server } from "../lib/contract/records";
import { parseQuickConnect, type QuickTarget } from "../lib/quickConnect";
import { useAppStore } from "./appStore";
import { openAddress, quickConnect, quickName, saveQuickHost, savedJumpHost, savedServerFor } from "./quickConnect";
import { Refusal, scriptCore, workspaceOf } from "./scriptedCore";
import { workspaceStore } from "./workspaces";

const state = () => useAppStore.getState();
const server = (id: string, host: string, username = "ops") => ({ id, name: id, host, username }) as Server;
const target = (fields: Partial<QuickTarget> = {}): QuickTarget => ({
  host: "10.0.0.9",
  port: 22,
  username: "root",
  keyFile: null,
  jump: null,
  agentForwarding: false,
  x11Forwarding: "off",
  ignored: [],
  ...fields,
});

beforeEach(() => {
  state().logout();
  state().setAuthenticated(true, "Ops");
  useAppStore.setState({ servers: [server("bastion", "gw.example", "jump")] });
});
afterEach(() => {
  delete window.__K5_BRIDGE__;
  localStorage.clear();
});

describe("names", () => {
  it.each([
    [{ username: "root", host: "10.0.0.9" }, "root@10.0.0.9"],
    [{ username: "root", host: "10.0.0.9", port: 22 }, "root@10.0.0.9"],
    [{ username: "root", host: "db.example", port: 2222 }, "root@db.example:2222"],
    [{ username: "root", host: "fe80::1", port: 2222 }, "root@[fe80::1]:2222"],
  ])("%j is %s", (host, name) => expect(quickName(host)).toBe(name));

  it.each([
    ["bastion", "bastion"],
    ["gw.example", "bastion"],
    ["jump@gw.example", "bastion"],
    ["other@gw.example", undefined],
    ["nowhere", undefined],
  ])("the jump host %s is the saved server %s", (jump, id) =>
    expect(savedJumpHost(state().servers, jump)?.id).toBe(id),
  );
});

describe("connecting to an unsaved host", () => {
  it.each([
    // target, password typed, what the core is asked for
    [
      target(),
      "secret",
      {
        host: "10.0.0.9",
        port: 22,
        username: "root",
        password: "secret",
        keyFile: null,
        jumpServerId: null,
        agentForwarding: false,
        x11Forwarding: "off",
      },
    ],
    [
      target(),
      "",
      {
        host: "10.0.0.9",
        port: 22,
        username: "root",
        password: null,
        keyFile: null,
        jumpServerId: null,
        agentForwarding: false,
        x11Forwarding: "off",
      },
    ],
    // A key file logs in by itself: a typed password is not sent.
    [
      target({ keyFile: "/k/id", agentForwarding: true }),
      "secret",
      {
        host: "10.0.0.9",
        port: 22,
        username: "root",
        password: null,
        keyFile: "/k/id",
        jumpServerId: null,
        agentForwarding: true,
        x11Forwarding: "off",
      },
    ],
    [
      target({ jump: "jump@gw.example" }),
      null,
      {
        host: "10.0.0.9",
        port: 22,
        username: "root",
        password: null,
        keyFile: null,
        jumpServerId: "bastion",
        agentForwarding: false,
        x11Forwarding: "off",
      },
    ],
    [
      target({ x11Forwarding: "trusted" }),
      null,
      {
        host: "10.0.0.9",
        port: 22,
        username: "root",
        password: null,
        keyFile: null,
        jumpServerId: null,
        agentForwarding: false,
        x11Forwarding: "trusted",
      },
    ],
  ] as const)("%j with password %j", async (quick, password, asked) => {
    const calls = scriptCore({ ssh_quick_connect: "ssh-q" });
    await quickConnect(quick, "root", password);
    expect(calls).toEqual([["ssh_quick_connect", asked]]);
    const [ws] = state().workspaces;
    expect(ws.quick).toEqual(asked);
    expect(ws.tabs.map((t) => [t.sessionId, t.title, t.type])).toEqual([["ssh-q", "root@10.0.0.9", "terminal"]]);
    expect(state().activeWorkspaceId).toBe(ws.id);
  });

  it("a jump host that is not saved is refused before anything is asked", async () => {
    const calls = scriptCore({});
    await expect(quickConnect(target({ jump: "elsewhere" }), "root", null)).rejects.toThrow(
      "The jump host elsewhere is not saved: save it to the inventory first",
    );
    expect(calls).toEqual([]);
  });

  it("the core's refusal reaches the caller and opens nothing", async () => {
    scriptCore({ ssh_quick_connect: new Refusal("Authentication failed") });
    await expect(quickConnect(target(), "root", "wrong")).rejects.toBe("Authentication failed");
    expect(state().workspaces).toEqual([]);
  });
});

describe("saving the host", () => {
  it.each([
    [target(), "pw", "password"],
    [target(), "", "agent"],
    [target({ keyFile: "/k/id", x11Forwarding: "untrusted" }), null, "keyFile"],
  ] as const)(
    "%j with password %j saves as %s, and the workspace joins the server",
    async (quick, password, authType) => {
      scriptCore({ ssh_quick_connect: "ssh-q" });
      await quickConnect(quick, "root", password);
      const id = state().workspaces[0].id;
      const saved = server("new-1", "10.0.0.9", "root");
      const calls = scriptCore({ create_server: saved });
      expect(await saveQuickHost(id)).toBe(saved);
      expect(calls).toEqual([
        [
          "create_server",
          {
            server: {
              name: "10.0.0.9",
              host: "10.0.0.9",
              port: 22,
              username: "root",
              authType,
              protocol: "ssh",
              password: authType === "password" ? "pw" : null,
              keyPath: quick.keyFile,
              jumpServerId: null,
              agentForwarding: false,
              x11Forwarding: quick.x11Forwarding,
            },
          },
        ],
      ]);
      const [ws] = state().workspaces;
      expect([ws.serverId, ws.serverName, ws.quick]).toEqual(["new-1", "new-1", undefined]);
      expect(state().servers.map((s) => s.id)).toEqual(["bastion", "new-1"]);
    },
  );

  it("a refused save leaves the workspace unsaved; a saved one cannot be saved again", async () => {
    scriptCore({ ssh_quick_connect: "ssh-q" });
    await quickConnect(target(), "root", null);
    const id = state().workspaces[0].id;
    scriptCore({ create_server: new Refusal("Authentication error: Profile is locked") });
    await expect(saveQuickHost(id)).rejects.toBe("Authentication error: Profile is locked");
    expect(state().workspaces[0].quick).toBeDefined();
    scriptCore({ create_server: server("new-1", "10.0.0.9", "root") });
    await saveQuickHost(id);
    const calls = scriptCore({});
    await expect(saveQuickHost(id)).rejects.toThrow("This workspace is on a saved server already");
    expect(calls).toEqual([]);
  });
});

describe("an ssh:// address handed to the app", () => {
  const saved = (id: string, host: string, port: number, username: string, protocol = "ssh") =>
    ({ id, name: id, host, port, username, protocol }) as Server;
  const inventory = [
    saved("web-ops", "web.example", 22, "ops"),
    saved("web-deploy", "web.example", 22, "deploy"),
    saved("db", "db.example", 2222, "ops"),
    saved("files", "files.example", 22, "ops", "ftp"),
  ];
  const parsed = (address: string) => {
    const result = parseQuickConnect(address);
    if (!result.ok) throw new Error(result.error);
    return result.target;
  };

  it.each([
    ["ssh://ops@WEB.example", "web-ops"],
    ["ssh://deploy@web.example:22", "web-deploy"],
    // Two accounts on the host and no user named: neither is guessed.
    ["ssh://web.example", undefined],
    ["ssh://db.example:2222", "db"],
    ["ssh://ops@db.example", undefined],
    ["ssh://ops@files.example", undefined],
    ["ssh://root@web.example", undefined],
  ])("%s is the saved server %s", (address, id) => expect(savedServerFor(inventory, parsed(address))?.id).toBe(id));

  it("a saved server's address opens a terminal in that server's workspace, a new one or the open one", async () => {
    // At start-up the window's server list has not loaded yet: the profile's own list decides.
    useAppStore.setState({ servers: [], activeApp: "vaultk5" });
    const calls = scriptCore({ list_servers: inventory, ssh_connect: "ssh-1" });
    await openAddress("ssh://ops@web.example");
    expect(calls.map(([name, args]) => [name, (args as { serverId?: string }).serverId])).toEqual([
      ["list_servers", undefined],
      ["ssh_connect", "web-ops"],
    ]);
    expect(state().activeApp).toBe("connectk5");
    const [ws] = state().workspaces;
    expect([ws.serverId, ws.tabs.map((t) => [t.sessionId, t.type])]).toEqual(["web-ops", [["ssh-1", "terminal"]]]);

    workspaceStore.addWorkspace(workspaceOf("other", [], { serverId: "db", serverName: "db" }));
    scriptCore({ list_servers: inventory, ssh_connect: "ssh-2" });
    await openAddress("ssh://ops@web.example");
    expect(state().workspaces.map((w) => [w.serverId, w.tabs.length])).toEqual([
      ["web-ops", 2],
      ["db", 0],
    ]);
    expect(state().activeWorkspaceId).toBe(ws.id);
  });

  it.each([
    ["ssh://root@10.0.0.9:2200", null, [["ssh_quick_connect", "root@10.0.0.9:2200"]]],
    ["ssh://10.0.0.9", "The address names no user", []],
    ["ssh://h/var/log", "An ssh:// address names no path", []],
    ["ssh://x/ssh -A -Y ops@10.0.0.9", "An ssh:// address is one address, not a command line", []],
    ["ssh://ops@10.0.0.9\t-A", "An ssh:// address is one address, not a command line", []],
  ])("%s connects unsaved, or fails with %j before anything is asked", async (address, failure, asked) => {
    useAppStore.setState({ servers: inventory });
    const calls = scriptCore({ list_servers: inventory, ssh_quick_connect: "ssh-q" });
    const done = openAddress(address);
    if (failure === null) await done;
    else await expect(done).rejects.toThrow(failure);
    expect(
      calls
        .filter(([name]) => name !== "list_servers")
        .map(([name, args]) => [name, quickName(args as { username: string; host: string; port: number })]),
    ).toEqual(asked);
  });
});
