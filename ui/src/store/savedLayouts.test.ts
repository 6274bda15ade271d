import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "./appStore";
import { paneStore } from "./panes";
import { savedLayoutStore } from "./savedLayouts";
import { Refusal, scriptCore, toastsShown, workspaceOf } from "./scriptedCore";
import { workspaceStore } from "./workspaces";

const state = () => useAppStore.getState();
const LOCKED = new Refusal("Authentication error: Profile is locked");

beforeEach(() => {
  state().logout();
  state().setAuthenticated(true, "Ops");
  // A terminal of the workspace's server beside one of another server's.
  workspaceStore.addWorkspace(
    workspaceOf("w1", [
      { id: "t1", sessionId: "s1", title: "web", type: "terminal" },
      { id: "t2", sessionId: "s2", title: "db", type: "terminal", serverId: "db", serverName: "db" },
    ]),
  );
  paneStore.split("w1", "row");
  workspaceStore.setActiveTab("w1", "t2");
});
afterEach(() => {
  delete window.__K5_BRIDGE__;
  localStorage.clear();
});

describe("saved layouts", () => {
  it("saves the workspace's panes with the server each shows, never a session", async () => {
    const calls = scriptCore({});
    expect(await savedLayoutStore.save("w1", "Web and db")).toBe(true);
    expect(calls.map(([name, args]) => [name, (args.input as { name: string }).name])).toEqual([
      ["create_vault_layout", "Web and db"],
    ]);
    const layout = (calls[0][1].input as { layout: string }).layout;
    const template = JSON.parse(layout);
    expect(template).toMatchObject({
      kind: "split",
      direction: "row",
      first: { kind: "pane", content: { type: "terminal", serverId: "server-w1", serverName: "w1" } },
      second: { kind: "pane", content: { type: "terminal", serverId: "db", serverName: "db" } },
    });
    expect(layout).not.toContain('"s1"');
    expect(toastsShown()).toEqual([["success", 'Layout "Web and db" saved']]);
  });

  it("a workspace that is gone saves nothing", async () => {
    const calls = scriptCore({});
    expect(await savedLayoutStore.save("nowhere", "x")).toBe(false);
    expect(calls).toEqual([]);
  });

  it.each([
    ["save", () => savedLayoutStore.save("w1", "A"), "create_vault_layout", "Failed to save layout"],
    ["rename", () => savedLayoutStore.rename("l1", "{}", "B"), "update_vault_layout", "Failed to rename layout"],
    ["remove", () => savedLayoutStore.remove("l1", "B"), "delete_vault_layout", "Failed to delete layout"],
  ] as const)("a refused %s answers false and says why", async (_, run, command, toast) => {
    scriptCore({ [command]: LOCKED });
    expect(await run()).toBe(false);
    expect(toastsShown()).toEqual([["error", `${toast}: ${LOCKED.text}`]]);
  });

  it("renames with the layout kept as it was, and deletes by id", async () => {
    const calls = scriptCore({});
    expect(await savedLayoutStore.rename("l1", '{"kind":"pane"}', "B")).toBe(true);
    expect(await savedLayoutStore.remove("l1", "B")).toBe(true);
    expect(calls).toEqual([
      ["update_vault_layout", { id: "l1", input: { name: "B", layout: '{"kind":"pane"}' } }],
      ["delete_vault_layout", { id: "l1" }],
    ]);
    expect(toastsShown()).toEqual([
      ["success", 'Layout renamed to "B"'],
      ["success", 'Layout "B" deleted'],
    ]);
  });
});
