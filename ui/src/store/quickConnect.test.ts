import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Server } from "../lib/contract/records";
import type { QuickTarget } from "../lib/quickConnect";
import { useAppStore } from "./appStore";
import { quickConnect, quickName, saveQuickHost, savedJumpHost } from "./quickConnect";
import { Refusal, scriptCore } from "./scriptedCore";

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
