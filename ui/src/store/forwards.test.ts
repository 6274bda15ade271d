import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { PortForward } from "../lib/contract/records";
import { useAppStore } from "./appStore";
import { loadForwards, removeForward, saveForward, startForward, stopForward } from "./forwards";
import { Refusal, scriptCore, settle, toastsShown, type Script } from "./scriptedCore";

const forward = (id: string, name: string): PortForward => ({
  id,
  name,
  type: "local-to-remote",
  localPort: 8080,
  remoteHost: "localhost",
  remotePort: 80,
  autoStart: false,
  autoReconnect: false,
  status: "stopped",
  bytesTransferred: 0,
  errorMessage: null,
  createdAt: "",
  serverId: "s1",
});
const web = forward("f1", "web");
const target = { serverId: "s1", sessionId: "ssh-1" };
const listed = () => useAppStore.getState().portForwards.s1;

beforeEach(() => useAppStore.getState().logout());
afterEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("loading a server's forwards", () => {
  it("keeps the list in the store by server", async () => {
    scriptCore({ port_forward_list: [web] });
    await loadForwards("s1");
    expect(listed()).toEqual([web]);
    expect(toastsShown()).toEqual([]);
  });

  it.each([
    [false, [["error", "Failed to load port forwards: Authentication error: Profile is locked"]]],
    [true, []],
  ])("a failure keeps the list; told unless quiet (%s)", async (quiet, toasts) => {
    scriptCore({ port_forward_list: [web] });
    await loadForwards("s1");
    scriptCore({ port_forward_list: new Refusal("Authentication error: Profile is locked") });
    await loadForwards("s1", quiet);
    expect(listed()).toEqual([web]);
    expect(toastsShown()).toEqual(toasts);
  });
});

describe("start, stop and delete", () => {
  const actions = [
    [
      "start",
      () => startForward(target, web),
      ["port_forward_start", { forwardId: "f1", serverId: "s1", sessionId: "ssh-1" }],
      "Started port forward: web",
      "Failed to start port forward",
    ],
    [
      "stop",
      () => stopForward("s1", web),
      ["port_forward_stop", { serverId: "s1", forwardId: "f1" }],
      "Stopped port forward: web",
      "Failed to stop port forward",
    ],
    [
      "delete",
      () => removeForward("s1", web),
      ["port_forward_delete", { serverId: "s1", forwardId: "f1" }],
      "Port forward deleted successfully",
      "Failed to delete port forward",
    ],
  ] as const;

  it.each(actions)("%s: asks the core, tells it and reloads the list", async (_name, act, call, ok) => {
    const running = { ...web, status: "active" as const };
    const calls = scriptCore({ port_forward_list: [running] });
    await act();
    await settle();
    expect(calls).toEqual([call, ["port_forward_list", { serverId: "s1" }]]);
    expect(toastsShown()).toEqual([["success", ok]]);
    expect(listed()).toEqual([running]);
  });

  it.each(actions)(
    "%s: a refusal is told with the core's text and nothing reloads",
    async (_name, act, call, _ok, failed) => {
      const calls = scriptCore({ [call[0]]: new Refusal("Port 8080 is already in use") });
      await act();
      await settle();
      expect(calls).toEqual([call]);
      expect(toastsShown()).toEqual([["error", `${failed}: Port 8080 is already in use`]]);
    },
  );
});

describe("saving a forward", () => {
  const form = {
    name: "db",
    type: "local-to-remote" as const,
    localPort: 15432,
    remoteHost: "localhost",
    remotePort: 5432,
    autoStart: false,
    autoReconnect: false,
  };
  const created = { ...forward("f2", "db"), localPort: 15432 };

  const cases: [string, PortForward | null, Script, string[], string[][], boolean][] = [
    [
      "a new one is saved and started",
      null,
      { port_forward_create: created },
      ["port_forward_create", "port_forward_start", "port_forward_list", "port_forward_list"],
      [
        ["success", "Port forward created successfully"],
        ["success", "Started port forward: db"],
      ],
      true,
    ],
    [
      "an edit is saved and not started",
      web,
      {},
      ["port_forward_update", "port_forward_list"],
      [["success", "Port forward updated successfully"]],
      true,
    ],
    [
      "a refused new one keeps the form open",
      null,
      { port_forward_create: new Refusal("Local port 15432 is taken") },
      ["port_forward_create"],
      [["error", "Failed to create port forward: Local port 15432 is taken"]],
      false,
    ],
    [
      "a refused edit keeps the form open",
      web,
      { port_forward_update: new Refusal("Port forward not found") },
      ["port_forward_update"],
      [["error", "Failed to update port forward: Port forward not found"]],
      false,
    ],
  ];
  it.each(cases)("%s", async (_case, editing, script, commands, toasts, closed) => {
    const calls = scriptCore({ port_forward_list: [], ...script });
    let saved = false;
    await saveForward(target, form, editing, () => (saved = true));
    await settle();
    expect(calls.map(([name]) => name)).toEqual(commands);
    expect(toastsShown()).toEqual(toasts);
    expect(saved).toBe(closed);
  });

  it("sends the form as held, to the session and server of the tab", async () => {
    const calls = scriptCore({ port_forward_create: created });
    await saveForward(target, form, null, () => {});
    expect(calls.slice(0, 2)).toEqual([
      ["port_forward_create", { sessionId: "ssh-1", serverId: "s1", input: form }],
      ["port_forward_start", { forwardId: "f2", serverId: "s1", sessionId: "ssh-1" }],
    ]);
  });
});
