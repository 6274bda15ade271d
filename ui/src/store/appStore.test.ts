import { beforeEach, describe, expect, it, vi } from "vitest";
import type { K5Bridge } from "../lib/bridge";
import { DEFAULT_PREFERENCES } from "../lib/preferences";
import { savedFolder, savedServer } from "./scriptedCore";
import type { TransferRecord } from "./types";
// Loaded (and so transformed) once with the file; a test then only evaluates the small modules again.
import "./transferEvents";

// The store reads browser storage when it is created, so every test gets a fresh module.
async function freshStore(stored: Record<string, string> = {}) {
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  vi.resetModules();
  return (await import("./appStore")).useAppStore;
}

function transfer(id: string): TransferRecord {
  return {
    id,
    filename: "a.bin",
    sourcePath: "/remote/a.bin",
    destPath: "/tmp/a.bin",
    direction: "download",
    size: 4096,
    transferred: 0,
    progress: 0,
    speed: 0,
    status: "pending",
    startTime: new Date(),
  };
}

beforeEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("initial values from storage", () => {
  it.each([
    [{}, "light", "connectk5", 1, DEFAULT_PREFERENCES],
    [
      {
        theme: "dark",
        "connectk5-navbar-active": "jobsk5",
        zoomLevel: "1.25",
        appPreferences: '{"accentColor":"teal"}',
      },
      "dark",
      "jobsk5",
      1.25,
      { ...DEFAULT_PREFERENCES, accentColor: "teal" },
    ],
    [{ theme: "blue", zoomLevel: "big", appPreferences: "{" }, "light", "connectk5", 1, DEFAULT_PREFERENCES],
  ])("%j", async (stored, theme, activeApp, zoomLevel, preferences) => {
    const state = (await freshStore(stored)).getState();
    expect({
      theme: state.theme,
      activeApp: state.activeApp,
      zoomLevel: state.zoomLevel,
      preferences: state.preferences,
    }).toEqual({ theme, activeApp, zoomLevel, preferences });
  });
});

describe("general actions", () => {
  it("keeps only a flag and a name for the unlocked profile", async () => {
    const store = await freshStore();
    store.getState().setAuthenticated(true, "");
    expect(store.getState()).toMatchObject({ isAuthenticated: true, profileName: null });
    store.getState().setAuthenticated(true, "  Ops");
    expect(store.getState().profileName).toBe("  Ops");
    expect(JSON.stringify(store.getState())).not.toMatch(/password/i);
  });

  it("cycles the sub-applications in bar order and remembers the choice", async () => {
    const store = await freshStore({ "connectk5-navbar-active": "transferk5" });
    const seen = [];
    for (let i = 0; i < 6; i++) {
      store.getState().cycleApp();
      seen.push(store.getState().activeApp);
    }
    expect(seen).toEqual(["arkseal", "connectk5", "vaultk5", "jobsk5", "transferk5", "arkseal"]);
    expect(localStorage.getItem("connectk5-navbar-active")).toBe("arkseal");
  });

  it("writes the theme and the whole preferences record", async () => {
    const store = await freshStore({ appPreferences: '{"legacy":true}' });
    store.getState().toggleTheme();
    store.getState().setPreferences({ accentColor: "gold" });
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(JSON.parse(localStorage.getItem("appPreferences")!)).toEqual({
      ...DEFAULT_PREFERENCES,
      legacy: true,
      accentColor: "gold",
    });
  });

  it("merges transfer updates only into records it holds", async () => {
    const store = await freshStore();
    store.getState().addTransfer(transfer("download-1-a.bin"));
    const before = store.getState().transfers;
    store.getState().updateTransfer("unknown", { progress: 50 });
    expect(store.getState().transfers).toBe(before);
    store.getState().updateTransfer("download-1-a.bin", { progress: 50, status: "active" });
    expect(store.getState().transfers[0]).toMatchObject({ progress: 50, status: "active", filename: "a.bin" });
  });
});

describe("logout", () => {
  it("drops everything of the profile and keeps what belongs to the machine", async () => {
    const store = await freshStore({
      theme: "dark",
      zoomLevel: "1.5",
      appPreferences: '{"zoomLevel":1.5}',
      connextk5_workspaces: "{}",
      preferences: "old",
      masterPassword: "old",
      workspaces: "old",
      expandedFolders: '["f1"]',
    });
    store.setState({
      isAuthenticated: true,
      profileName: "Ops",
      isLocked: true,
      servers: [savedServer("s1", { name: "web", host: "h", username: "u" })],
      folders: [savedFolder("f1", { name: "prod" })],
      workspaces: [
        { id: "workspace-1", serverId: "s1", serverName: "web", tabs: [], activeTabId: null, splitMode: "none" },
      ],
      activeWorkspaceId: "workspace-1",
      sftpSessions: { s: { serverId: "s1", remotePath: "/", localPath: "" } },
      syncConfirmation: { fileId: "x", fileName: "x", remotePath: "/x" },
      vaultWorkspaces: [{ id: "v1", projectId: "p1", projectName: "Ops", tabs: [], activeTabId: null }],
      activeVaultWorkspaceId: "v1",
      transfers: [transfer("t")],
    });
    store.getState().addLog("info", "Connected to web");
    store.getState().addToast("success", "Saved");

    store.getState().logout();

    expect(store.getState()).toMatchObject({
      isAuthenticated: false,
      profileName: null,
      isLocked: false,
      servers: [],
      folders: [],
      workspaces: [],
      activeWorkspaceId: null,
      sftpSessions: {},
      syncConfirmation: null,
      vaultWorkspaces: [],
      activeVaultWorkspaceId: null,
      transfers: [],
      logs: [],
      toasts: [],
      theme: "dark",
      zoomLevel: 1.5,
      preferences: { ...DEFAULT_PREFERENCES, zoomLevel: 1.5 },
    });
    const keys = Object.keys(localStorage).sort();
    // The workspace snapshot stays for the next login.
    expect(keys).toEqual(["appPreferences", "connextk5_workspaces", "expandedFolders", "theme", "zoomLevel"]);
  });
});

describe("slices", () => {
  it("logout sets every per-profile key back to its initial value", async () => {
    const store = await freshStore();
    const { initialProfileState } = await import("./slices/session");
    const initial = initialProfileState();
    const keys = Object.keys(initial) as (keyof typeof initial)[];
    store.setState(Object.fromEntries(keys.map((key) => [key, "changed"])));
    store.getState().logout();
    const after = store.getState();
    expect(Object.fromEntries(keys.map((key) => [key, after[key]]))).toEqual(initial);
  });

  it("cycles in the order the navigation bar shows", async () => {
    const store = await freshStore({ "connectk5-navbar-active": "connectk5" });
    // The navigation bar lists apps/subApps, which is made from APPS in this order.
    const { APPS } = await import("./apps");
    const seen = APPS.map(() => {
      store.getState().cycleApp();
      return store.getState().activeApp;
    });
    expect(seen).toEqual([...APPS.slice(1), APPS[0]].map((app) => app.key));
  });
});

describe("vault workspaces", () => {
  const workspace = (id: string, projectId: string) => ({
    id,
    projectId,
    projectName: projectId,
    tabs: [],
    activeTabId: null,
  });
  const tab = (id: string) => ({ id, title: id, type: "dashboard" as const });

  it("opens a project once, and closing the active workspace leaves none active", async () => {
    const store = await freshStore();
    const s = () => store.getState();
    s().addVaultWorkspace(workspace("w1", "p1"));
    s().addVaultWorkspace(workspace("w2", "p2"));
    s().addVaultWorkspace(workspace("w3", "p1"));
    expect(s().vaultWorkspaces.map((w) => w.id)).toEqual(["w1", "w2"]);
    expect(s().activeVaultWorkspaceId).toBe("w1");
    s().removeVaultWorkspace("w2");
    expect(s().activeVaultWorkspaceId).toBe("w1");
    s().removeVaultWorkspace("w1");
    expect(s().activeVaultWorkspaceId).toBeNull();
  });

  it.each([
    ["the active tab: the last one left becomes active", "t3", ["t1", "t2"], "t2"],
    ["another tab: the active one stays", "t1", ["t2", "t3"], "t3"],
  ])("closing %s", async (_case, closed, left, active) => {
    const store = await freshStore();
    const s = () => store.getState();
    s().addVaultWorkspace(workspace("w1", "p1"));
    for (const id of ["t1", "t2", "t3"]) s().addVaultTab("w1", tab(id));
    s().removeVaultTab("w1", closed);
    expect(s().vaultWorkspaces[0].tabs.map((t) => t.id)).toEqual(left);
    expect(s().vaultWorkspaces[0].activeTabId).toBe(active);
  });

  it("a deleted project's workspaces close with it", async () => {
    const store = await freshStore();
    const s = () => store.getState();
    s().addVaultWorkspace(workspace("w1", "p1"));
    s().addVaultWorkspace(workspace("w2", "p2"));
    s().removeProjectWorkspaces("p2");
    expect(s().vaultWorkspaces.map((w) => w.id)).toEqual(["w1"]);
    expect(s().activeVaultWorkspaceId).toBeNull();
  });
});

describe("transfer events", () => {
  it("updates the record and logs completions by file name, also of records it does not hold", async () => {
    const store = await freshStore();
    const handlers = new Map<string, (payload: unknown) => void>();
    const bridge: K5Bridge = {
      invoke: async () => null,
      listen: (event, handler) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
    };
    window.__K5_BRIDGE__ = bridge;
    const { listenForTransfers } = await import("./transferEvents");
    const off = listenForTransfers();
    store.getState().addTransfer(transfer("t1"));

    handlers.get("transfer-progress")!({ transfer_id: "t1", progress: 40, bytes_transferred: 1638, speed: "3.5 KB/s" });
    expect(store.getState().transfers[0]).toMatchObject({
      progress: 40,
      transferred: 1638,
      speed: 3584,
      status: "active",
    });

    handlers.get("transfer-complete")!({ transfer_id: "t1" });
    handlers.get("transfer-complete")!({ transfer_id: "gone" });
    expect(store.getState().transfers[0]).toMatchObject({ progress: 100, status: "complete" });
    expect(store.getState().logs.map((entry) => [entry.level, entry.message])).toEqual([
      ["success", "Transfer completed: a.bin"],
      ["success", "Transfer completed"],
    ]);
    off();
    expect(handlers.size).toBe(0);
  });

  it.each([
    [{ status: "cancelled" }, { status: "cancelled" }],
    [
      { status: "failed", error: "Disk full" },
      { status: "error", error: "Disk full" },
    ],
    [{ status: "failed" }, { status: "error", error: "Transfer failed" }],
    [{ status: "completed" }, { status: "complete", progress: 100 }],
  ])(
    "a completion %o settles the record as %o, and a late progress event does not revive it",
    async (payload, fields) => {
      const store = await freshStore();
      const handlers = new Map<string, (payload: unknown) => void>();
      window.__K5_BRIDGE__ = {
        invoke: async () => null,
        listen: (event, handler) => {
          handlers.set(event, handler);
          return () => handlers.delete(event);
        },
      };
      const { listenForTransfers } = await import("./transferEvents");
      const off = listenForTransfers();
      store.getState().addTransfer(transfer("t1"));
      handlers.get("transfer-complete")!({ transfer_id: "t1", ...payload });
      handlers.get("transfer-progress")!({
        transfer_id: "t1",
        progress: 40,
        bytes_transferred: 1638,
        speed: "3.5 KB/s",
      });
      expect(store.getState().transfers[0]).toMatchObject(fields);
      off();
    },
  );
});

describe("transfer list", () => {
  it("counts only running records and clears the finished ones", async () => {
    const store = await freshStore();
    const { activeTransferCount } = await import("./slices/transfers");
    for (const [id, status] of [
      ["a", "active"],
      ["b", "complete"],
      ["c", "pending"],
      ["d", "error"],
      ["e", "cancelled"],
    ] as const) {
      store.getState().addTransfer({ ...transfer(id), status });
    }
    expect(activeTransferCount(store.getState())).toBe(2);
    store.getState().clearFinishedTransfers();
    expect(store.getState().transfers.map((t) => t.id)).toEqual(["a", "c"]);
  });
});
