import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "./appStore";
import { workspaceOf } from "./scriptedCore";
import type { Workspace, WorkspaceTab } from "./types";
import { persistWorkspaces, scheduleSnapshot, tabStep, terminalTitle, workspaceStore } from "./workspaces";

// The core as the page sees it: every command is recorded and answers null.
let calls: [string, Record<string, unknown>][] = [];
beforeEach(() => {
  calls = [];
  window.__K5_BRIDGE__ = {
    invoke: async (name, args = {}) => {
      calls.push([name, args]);
      return null;
    },
    listen: () => () => {},
  };
  useAppStore.getState().logout();
  useAppStore.getState().setAuthenticated(true, "Ops");
});
afterEach(() => {
  delete window.__K5_BRIDGE__;
  localStorage.clear();
});

const tab = (id: string, sessionId: string, type: WorkspaceTab["type"], protocol?: string): WorkspaceTab => ({
  id,
  sessionId,
  title: id,
  type,
  ...(protocol ? { protocol } : {}),
});
const workspace = (id: string, tabs: WorkspaceTab[]) => workspaceOf(id, tabs);
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("sessions behind tabs", () => {
  it.each([
    // tabs of the workspace, tab closed, commands that end a session
    [[tab("t1", "ssh-1", "terminal")], "t1", [["ssh_disconnect", { sessionId: "ssh-1" }]]],
    [[tab("t1", "ssh-1", "terminal"), tab("t2", "ssh-1", "filemanager")], "t1", []],
    [[tab("t1", "local-1", "local-terminal")], "t1", [["local_shell_stop", { sessionId: "local-1" }]]],
    [[tab("t1", "ftp-1", "filemanager", "ftps")], "t1", [["ftp_disconnect", { sessionId: "ftp-1" }]]],
    [[tab("t1", "", "tools")], "t1", []],
  ] as const)("%j closing %s", async (tabs, closed, expected) => {
    workspaceStore.addWorkspace(workspace("w", [...tabs]));
    workspaceStore.removeTab("w", closed);
    await flush();
    expect(calls).toEqual(expected);
  });

  it("ends each session of a closed workspace once, and none that another workspace still uses", async () => {
    workspaceStore.addWorkspace(
      workspace("a", [tab("t1", "s1", "terminal"), tab("t2", "s1", "terminal"), tab("t3", "s2", "insights")]),
    );
    workspaceStore.addWorkspace(workspace("b", [tab("t4", "s2", "terminal")]));
    workspaceStore.removeWorkspace("a");
    await flush();
    expect(calls).toEqual([["ssh_disconnect", { sessionId: "s1" }]]);
  });

  it("the active tab falls to the last one; closing the active workspace leaves none active", () => {
    workspaceStore.addWorkspace(
      workspace("a", [tab("t1", "s1", "terminal"), tab("t2", "s2", "terminal"), tab("t3", "s3", "terminal")]),
    );
    workspaceStore.addWorkspace(workspace("b", []));
    workspaceStore.setActiveTab("a", "t1");
    workspaceStore.removeTab("a", "t1");
    expect(useAppStore.getState().workspaces[0].activeTabId).toBe("t3");
    workspaceStore.removeWorkspace("b");
    expect(useAppStore.getState().activeWorkspaceId).toBeNull();
  });
});

describe("a terminal tab's name", () => {
  const titled = (...titles: string[]) => titles.map((title) => ({ ...tab(title, "s", "terminal"), title }));
  it.each<[string, WorkspaceTab[], string]>([
    ["the server's name first", [], "web1"],
    ["a number after it for the second", titled("web1"), "web1 (2)"],
    ["beside other kinds of tab", titled("Files", "web1"), "web1 (2)"],
    ["a closed one's name again", titled("web1", "web1 (3)"), "web1 (2)"],
    ["the name once it is free", titled("web1 (2)"), "web1"],
  ])("%s", (_what, tabs, title) => expect(terminalTitle("web1", tabs)).toBe(title));
});

describe("Ctrl+Tab through the tabs", () => {
  const a = { ...workspace("a", [tab("a1", "s", "terminal"), tab("a2", "s", "filemanager")]), activeTabId: "a2" };
  const b = workspace("b", [tab("b1", "t", "terminal"), tab("b2", "t", "tools")]);
  const empty = workspace("e", []);
  it.each<[string, Workspace[], string | null, 1 | -1, { workspaceId: string; tabId: string | null } | null]>([
    ["the next tab of the workspace", [b], "b", 1, { workspaceId: "b", tabId: "b2" }],
    ["the previous tab", [a], "a", -1, { workspaceId: "a", tabId: "a1" }],
    ["past the last tab, around within the only workspace", [a], "a", 1, { workspaceId: "a", tabId: "a1" }],
    ["past the last tab, the next workspace's first", [a, b], "a", 1, { workspaceId: "b", tabId: "b1" }],
    ["before the first tab, the previous workspace's last", [a, b], "b", -1, { workspaceId: "a", tabId: "a2" }],
    ["from an empty workspace, the next one", [empty, b], "e", 1, { workspaceId: "b", tabId: "b1" }],
    ["into an empty workspace", [a, empty], "a", 1, { workspaceId: "e", tabId: null }],
    ["with none active, the first workspace", [a, b], null, 1, { workspaceId: "a", tabId: "a2" }],
    ["with no workspaces, nowhere", [], null, 1, null],
  ])("%s", (_what, workspaces, active, step, expected) => expect(tabStep(workspaces, active, step)).toEqual(expected));
});

describe("snapshot writes", () => {
  it("writes for the unlocked profile; a logout keeps the last one and nothing overwrites it after", () => {
    workspaceStore.addWorkspace(workspace("a", [tab("t1", "s1", "terminal")]));
    persistWorkspaces();
    const written = localStorage.getItem("connextk5_workspaces");
    expect(JSON.parse(written ?? "null")).toMatchObject({ version: 1, profileName: "Ops", workspaces: [{ id: "a" }] });
    useAppStore.getState().logout();
    scheduleSnapshot();
    persistWorkspaces();
    expect(localStorage.getItem("connextk5_workspaces")).toBe(written);
  });
});
