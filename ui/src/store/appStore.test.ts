import { beforeEach, describe, expect, it, vi } from "vitest";
import type { K5Bridge } from "../lib/bridge";
import { DEFAULT_PREFERENCES } from "../lib/preferences";
import type { TransferRecord } from "./types";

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
      { theme: "dark", "connectk5-navbar-active": "jobsk5", zoomLevel: "1.25", appPreferences: '{"accentColor":"teal"}' },
      "dark",
      "jobsk5",
      1.25,
      { ...DEFAULT_PREFERENCES, accentColor: "teal" },
    ],
    [{ theme: "blue", zoomLevel: "big", appPreferences: "{" }, "light", "connectk5", 1, DEFAULT_PREFERENCES],
  ])("%j", async (stored, theme, activeApp, zoomLevel, preferences) => {
    const state = (await freshStore(stored)).getState();
    expect({ theme: state.theme, activeApp: state.activeApp, zoomLevel: state.zoomLevel, preferences: state.preferences }).toEqual(
      { theme, activeApp, zoomLevel, preferences },
    );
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
      servers: [{ id: "s1", name: "web", host: "h", port: 22, username: "u", authType: "password" }],
      folders: [{ id: "f1", name: "prod" }],
      workspaces: [{ id: "workspace-1", serverId: "s1", serverName: "web", tabs: [], activeTabId: null, splitMode: "none" }],
      activeWorkspaceId: "workspace-1",
      sftpSessions: { s: { serverId: "s1", remotePath: "/", localPath: "" } },
      syncConfirmation: { fileId: "x" },
      vaultWorkspaces: [{ id: "v1", projectId: "p1" }],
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
    expect(keys).toEqual(["appPreferences", "expandedFolders", "theme", "zoomLevel"]);
  });
});

describe("transfer events", () => {
  it("updates the record and logs completions, also of records it does not hold", async () => {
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
    const { listenForTransfers } = await import("../lib/transferEvents");
    const off = listenForTransfers();
    store.getState().addTransfer(transfer("t1"));

    handlers.get("transfer-progress")!({ transfer_id: "t1", progress: 40, bytes_transferred: 1638, speed: "3.5 KB/s" });
    expect(store.getState().transfers[0]).toMatchObject({ progress: 40, transferred: 1638, speed: 3584, status: "active" });

    handlers.get("transfer-complete")!({ transfer_id: "t1" });
    handlers.get("transfer-complete")!({ transfer_id: "gone" });
    expect(store.getState().transfers[0]).toMatchObject({ progress: 100, status: "complete" });
    expect(store.getState().logs.map((entry) => [entry.level, entry.message])).toEqual([
      ["success", "Transfer completed: t1"],
      ["success", "Transfer completed: gone"],
    ]);
    off();
    expect(handlers.size).toBe(0);
  });
});
