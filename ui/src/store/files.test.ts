import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FileEntry } from "../lib/contract/records";
import { useAppStore } from "./appStore";
import {
  countInside,
  createFolder,
  openExternally,
  reconnectFiles,
  removeEntries,
  renameEntry,
  type RemoteSession,
} from "./files";
import { Refusal, scriptCore, toastsShown } from "./scriptedCore";

const entry = (name: string, isDirectory = false): FileEntry =>
  ({ name, path: `/srv/${name}`, is_directory: isDirectory, size: 10 }) as FileEntry;
const LOST = new Refusal("SFTP error: connection lost");

// What the pane was told of remote failures.
let told: string[] = [];
const session = (kind: "sftp" | "ftp"): RemoteSession => ({ kind, sessionId: "s1", failed: (text) => told.push(text) });
const logged = () => useAppStore.getState().logs.map((entry) => [entry.level, entry.message]);

beforeEach(() => {
  useAppStore.getState().logout();
  told = [];
});
afterEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("folders and names", () => {
  it.each([
    ["sftp", "remote", "sftp_create_folder", { sessionId: "s1", path: "/srv/new" }],
    ["ftp", "remote", "ftp_create_directory", { sessionId: "s1", path: "/srv/new" }],
    ["sftp", "local", "create_local_folder", { path: "/srv/new" }],
  ] as const)("a new %s folder on the %s side", async (kind, side, command, args) => {
    const calls = scriptCore({});
    await createFolder(session(kind), side, "/srv/new", "new");
    scriptCore({ [command]: LOST });
    await createFolder(session(kind), side, "/srv/new", "new");
    expect(calls).toEqual([[command, args]]);
    expect(logged()).toEqual([
      ["success", `Created ${side} folder new`],
      ["error", "Failed to create folder: SFTP error: connection lost"],
    ]);
    // Only a remote failure can mean the connection is gone.
    expect(told).toEqual(side === "remote" ? ["SFTP error: connection lost"] : []);
  });

  it.each([
    ["sftp", "remote", "sftp_rename", { sessionId: "s1", oldPath: "/srv/a", newPath: "/srv/b" }],
    ["ftp", "remote", "ftp_rename", { sessionId: "s1", from: "/srv/a", to: "/srv/b" }],
    ["ftp", "local", "rename_local_file", { oldPath: "/srv/a", newPath: "/srv/b" }],
  ] as const)("a %s rename on the %s side", async (kind, side, command, args) => {
    const calls = scriptCore({});
    await renameEntry(session(kind), side, entry("a"), "/srv/b", "b");
    scriptCore({ [command]: new Refusal("Permission denied") });
    await renameEntry(session(kind), side, entry("a"), "/srv/b", "b");
    expect(calls).toEqual([[command, args]]);
    expect(logged()).toEqual([
      ["success", "Renamed to b"],
      ["error", "Failed to rename: Permission denied"],
    ]);
  });
});

describe("deleting", () => {
  it("counts what the remote folders hold, without deleting", async () => {
    const calls = scriptCore({ sftp_delete: 7 });
    expect(await countInside(session("sftp"), [entry("logs", true), entry("a.txt"), entry("old", true)])).toBe(14);
    expect(calls).toEqual([
      ["sftp_delete", { sessionId: "s1", path: "/srv/logs", isDirectory: true, recursive: true, dryRun: true }],
      ["sftp_delete", { sessionId: "s1", path: "/srv/old", isDirectory: true, recursive: true, dryRun: true }],
    ]);
    scriptCore({ ftp_delete_directory: LOST });
    expect(await countInside(session("ftp"), [entry("logs", true)])).toBeNull();
    expect(logged()).toEqual([["error", "Failed to delete files: SFTP error: connection lost"]]);
    expect(told).toEqual(["SFTP error: connection lost"]);
  });

  it("deletes local entries in one call and remote ones one at a time, the first failure stopping the rest", async () => {
    const local = scriptCore({});
    await removeEntries(session("sftp"), "local", [entry("a"), entry("b", true)]);
    expect(local).toEqual([["delete_local_files", { paths: ["/srv/a", "/srv/b"] }]]);

    const remote = scriptCore({ sftp_delete: (args: { path: string }) => (args.path === "/srv/b" ? LOST : null) });
    await removeEntries(session("sftp"), "remote", [entry("a"), entry("b", true), entry("c")]);
    expect(remote).toEqual([
      ["sftp_delete", { sessionId: "s1", path: "/srv/a", isDirectory: false }],
      ["sftp_delete", { sessionId: "s1", path: "/srv/b", isDirectory: true, recursive: true, dryRun: false }],
    ]);
    expect(logged()).toEqual([
      ["success", "Deleted 2 item(s)"],
      ["error", "Failed to delete files: SFTP error: connection lost"],
    ]);
    expect(told).toEqual(["SFTP error: connection lost"]);
  });
});

describe("the session behind the pane", () => {
  const workspace = { id: "w1", serverId: "srv", serverName: "web" };

  it("a reconnect moves the tab to the new session; a failed one is told", async () => {
    useAppStore.setState({
      workspaces: [
        {
          id: "w1",
          serverId: "srv",
          serverName: "web",
          tabs: [{ id: "t1", sessionId: "old", title: "Files", type: "filemanager" }],
          activeTabId: "t1",
          splitMode: "none",
        },
      ],
    });
    scriptCore({ ssh_connect: "new" });
    expect(await reconnectFiles(workspace, "t1")).toBe(true);
    expect(useAppStore.getState().workspaces[0].tabs[0].sessionId).toBe("new");
    scriptCore({ ssh_connect: new Refusal("Connection refused") });
    expect(await reconnectFiles(workspace, "t1")).toBe(false);
    expect(logged()).toEqual([
      ["info", "Reconnecting SFTP to web..."],
      ["success", "Reconnected to web"],
      ["info", "Reconnecting SFTP to web..."],
      ["error", "Reconnection failed: Connection refused"],
    ]);
    expect(toastsShown()).toEqual([["error", "Reconnect failed: Connection refused"]]);
  });

  it("a pane on a host reached by quick connect reaches it the same way again", async () => {
    const quick = { host: "10.0.0.9", port: 22, username: "root", password: null };
    useAppStore.setState({
      workspaces: [
        {
          id: "w1",
          serverId: "quick-1",
          serverName: "root@10.0.0.9",
          tabs: [{ id: "t1", sessionId: "old", title: "Files", type: "filemanager" }],
          activeTabId: "t1",
          splitMode: "none",
          quick,
        },
      ],
    });
    const calls = scriptCore({ ssh_quick_connect: "new" });
    expect(await reconnectFiles(useAppStore.getState().workspaces[0], "t1")).toBe(true);
    expect(calls.map(([name]) => name)).toEqual(["ssh_quick_connect", "ssh_disconnect"]);
    expect(calls[0][1]).toEqual(quick);
    expect(useAppStore.getState().workspaces[0].tabs[0].sessionId).toBe("new");
  });

  it.each([
    ["sftp", "f-1", [], ["success", "Opened a.txt in external editor"]],
    [
      "sftp",
      new Refusal("EDITOR_NOT_FOUND:code"),
      [["error", "code is not installed or not found in PATH"]],
      ["error", "code is not installed or not found in PATH"],
    ],
    [
      "sftp",
      LOST,
      [["error", "Failed to open file: SFTP error: connection lost"]],
      ["error", "Failed to open a.txt in external editor: SFTP error: connection lost"],
    ],
  ] as const)("opening in the external editor over %s answers %o", async (kind, answer, toasts, last) => {
    const calls = scriptCore({ open_in_external_editor: answer });
    const busy: (string | null)[] = [];
    await openExternally(session(kind), "w1", entry("a.txt"), (text) => busy.push(text));
    expect(calls).toEqual([
      ["open_in_external_editor", { sessionId: "s1", remotePath: "/srv/a.txt", workspaceId: "w1" }],
    ]);
    expect(busy).toEqual(["Opening file...", null]);
    expect(logged()).toEqual([["info", "Opening a.txt in external editor..."], last]);
    expect(toastsShown()).toEqual(toasts);
  });

  it("FTP has no external editor: it says so and asks nothing", async () => {
    const calls = scriptCore({});
    const busy: (string | null)[] = [];
    await openExternally(session("ftp"), "w1", entry("a.txt"), (text) => busy.push(text));
    expect({ calls, busy }).toEqual({ calls: [], busy: [] });
    expect(logged()).toEqual([
      ["warning", "External editor is not supported for FTP. Please download the file to edit it locally."],
    ]);
    expect(toastsShown()).toEqual([["warning", "FTP does not support external editor. Download the file to edit it."]]);
  });
});
