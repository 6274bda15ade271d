import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "./appStore";
import {
  createFolder,
  createSubfolder,
  duplicateItem,
  loadInventory,
  moveItem,
  removeItem,
  renameItem,
  saveServer,
  serverInputOf,
} from "./inventory";
import { Refusal, savedFolder, savedServer, scriptCore, toastsShown } from "./scriptedCore";

const server = savedServer;
const folder = (id: string, parentId: string | null = null) => savedFolder(id, { parentId });
const LOCKED = new Refusal("Authentication error: Profile is locked");

const state = () => useAppStore.getState();
const logged = () => state().logs.map((entry) => [entry.level, entry.message]);

beforeEach(() => {
  state().logout();
  state().setAuthenticated(true, "Ops");
});
afterEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("loading", () => {
  it("fills both lists, and a failure keeps what was there", async () => {
    scriptCore({ list_servers: [server("web")], list_folders: [folder("prod")] });
    await loadInventory();
    expect([state().servers, state().folders]).toEqual([[server("web")], [folder("prod")]]);
    scriptCore({ list_servers: [], list_folders: LOCKED });
    await loadInventory();
    expect([state().servers, state().folders]).toEqual([[server("web")], [folder("prod")]]);
    expect(toastsShown()).toEqual([["error", "Failed to load servers and folders"]]);
  });
});

describe("saving a server", () => {
  const input = serverInputOf(server("web"));

  it.each([
    // editing, answer, command, store after, toast, log
    [
      undefined,
      server("new"),
      ["create_server", { server: input }],
      ["web", "new"],
      ["success", "Server created successfully"],
      ["success", 'Server "web" created successfully'],
    ],
    [
      server("web"),
      server("web", { host: "changed" }),
      ["update_server", { id: "web", server: input }],
      ["web"],
      ["success", "Server updated successfully"],
      ["success", 'Server "web" updated successfully'],
    ],
  ] as const)("editing %o", async (editing, answer, call, names, toast, line) => {
    useAppStore.setState({ servers: [server("web")] });
    const calls = scriptCore({ create_server: answer, update_server: answer });
    await saveServer(input, editing);
    expect(calls).toEqual([call]);
    expect(state().servers.map((s) => s.id)).toEqual(names);
    if (editing) expect(state().servers[0].host).toBe("changed");
    expect(toastsShown()).toEqual([toast]);
    expect(logged()).toEqual([line]);
  });

  it.each([
    [undefined, "Failed to create server"],
    [server("web"), "Failed to update server"],
  ] as const)("a refusal rejects so the form stays open (editing %o)", async (editing, toast) => {
    scriptCore({ create_server: LOCKED, update_server: LOCKED });
    await expect(saveServer(input, editing)).rejects.toBe(LOCKED.text);
    expect(toastsShown()).toEqual([["error", toast]]);
    expect(logged()).toEqual([["error", `${toast}: ${LOCKED.text}`]]);
    expect(state().servers).toEqual([]);
  });

  it("asks nothing once the profile is let go", async () => {
    state().setAuthenticated(false);
    const calls = scriptCore({});
    await expect(saveServer(input)).rejects.toThrow("Session expired");
    expect(calls).toEqual([]);
    expect(toastsShown()).toEqual([["error", "Session expired. Please login again."]]);
  });

  it("a record sent back as input carries no secret and only a key file's path", () => {
    const keyed = serverInputOf(
      server("a", {
        authType: "keyFile",
        keyPath: "/k/id",
        folderId: "f",
        x11Forwarding: "trusted",
        color: "#16a34a",
        label: "DEV",
        terminalScheme: "Nord",
      }),
      "b",
    );
    expect(keyed).toEqual({
      name: "b",
      host: "a.example",
      port: 22,
      username: "ops",
      authType: "keyFile",
      protocol: "ssh",
      folderId: "f",
      keyPath: "/k/id",
      agentForwarding: false,
      keepAliveInterval: 30,
      jumpServerId: null,
      x11Forwarding: "trusted",
      color: "#16a34a",
      label: "DEV",
      terminalScheme: "Nord",
    });
    expect(serverInputOf(server("a", { keyPath: "/stale" })).keyPath).toBeNull();
    expect(serverInputOf(server("a", { protocol: "ftp", usePassiveMode: false })).usePassiveMode).toBe(false);
  });
});

describe("folders", () => {
  it.each([
    ["Folder already exists: prod", "A folder with this name already exists in this location"],
    ["Database error: disk full", "Failed to create folder: Database error: disk full"],
  ])("a root folder refused with %j", async (refusal, toast) => {
    const calls = scriptCore({ create_folder: new Refusal(refusal) });
    await expect(createFolder("prod")).rejects.toBe(refusal);
    expect(calls).toEqual([["create_folder", { name: "prod", parentId: null }]]);
    expect(toastsShown()).toEqual([["error", toast]]);
    expect(logged()).toEqual([["error", `Failed to create folder: ${refusal}`]]);
    expect(state().folders).toEqual([]);
  });

  it("a subfolder is made inside its parent, or null when refused", async () => {
    const calls = scriptCore({ create_folder: folder("sub", "prod") });
    expect(await createSubfolder(folder("prod"))).toEqual(folder("sub", "prod"));
    expect(calls).toEqual([["create_folder", { name: "New Folder", parentId: "prod" }]]);
    scriptCore({ create_folder: LOCKED });
    expect(await createSubfolder(folder("prod"))).toBeNull();
    expect(state().folders).toEqual([folder("sub", "prod")]);
    expect(toastsShown()).toEqual([
      ["success", "Subfolder created"],
      ["error", `Failed to create subfolder: ${LOCKED.text}`],
    ]);
  });
});

describe("moving, renaming, duplicating, deleting", () => {
  beforeEach(() => useAppStore.setState({ servers: [server("web")], folders: [folder("prod"), folder("old")] }));

  it.each([
    [
      { type: "server", id: "web" },
      "prod",
      ["move_server_to_folder", { serverId: "web", folderId: "prod" }],
      "Server moved successfully",
    ],
    [
      { type: "server", id: "web" },
      null,
      ["move_server_to_folder", { serverId: "web", folderId: null }],
      "Server moved to root",
    ],
    [
      { type: "folder", id: "old" },
      "prod",
      ["move_folder", { id: "old", newParentId: "prod" }],
      "Folder moved successfully",
    ],
    [{ type: "folder", id: "old" }, null, ["move_folder", { id: "old", newParentId: null }], "Folder moved to root"],
  ] as const)("moving %o into %s", async (item, target, call, toast) => {
    const calls = scriptCore({});
    await moveItem(item, target);
    expect(calls).toEqual([call]);
    const moved =
      item.type === "server"
        ? state().servers.find((s) => s.id === item.id)?.folderId
        : state().folders.find((f) => f.id === item.id)?.parentId;
    expect(moved).toBe(target);
    expect(toastsShown()).toEqual([["success", toast]]);
  });

  it("a refused move leaves the tree as it was", async () => {
    scriptCore({ move_folder: new Refusal("A folder cannot move into itself") });
    await moveItem({ type: "folder", id: "old" }, "old");
    expect(state().folders.find((f) => f.id === "old")?.parentId).toBeNull();
    expect(toastsShown()).toEqual([["error", "Failed to move: A folder cannot move into itself"]]);
  });

  it("renames a server through a full update and a folder by name", async () => {
    const calls = scriptCore({ update_server: server("web", { name: "front" }), rename_folder: null });
    await renameItem({ type: "server", item: server("web") }, "front");
    await renameItem({ type: "folder", item: folder("prod") }, "live");
    expect(calls).toEqual([
      ["update_server", { id: "web", server: serverInputOf(server("web"), "front") }],
      ["rename_folder", { id: "prod", newName: "live" }],
    ]);
    expect([state().servers[0].name, state().folders[0].name]).toEqual(["front", "live"]);
    scriptCore({ rename_folder: LOCKED });
    await renameItem({ type: "folder", item: folder("old") }, "older");
    expect(state().folders[1].name).toBe("old");
    expect(toastsShown().at(-1)).toEqual(["error", `Failed to rename: ${LOCKED.text}`]);
  });

  it("duplicates beside the original under a copy's name", async () => {
    const calls = scriptCore({ create_server: server("web-2"), create_folder: folder("sub-2", "prod") });
    await duplicateItem({ type: "server", item: server("web", { folderId: "prod" }) });
    await duplicateItem({ type: "folder", item: folder("sub", "prod") });
    expect(calls).toEqual([
      ["create_server", { server: serverInputOf(server("web", { folderId: "prod" }), "web (Copy)") }],
      ["create_folder", { name: "sub (Copy)", parentId: "prod" }],
    ]);
    expect(state().servers.map((s) => s.id)).toEqual(["web", "web-2"]);
    expect(state().folders.map((f) => f.id)).toEqual(["prod", "old", "sub-2"]);
  });

  it.each([
    // servers and folders held, row deleted, commands, toast
    [
      [server("web", { folderId: "prod" })],
      [folder("prod")],
      "prod",
      [],
      'Cannot delete folder "prod" - it contains 1 server(s)',
    ],
    [
      [],
      [folder("prod"), folder("a", "prod"), folder("b", "prod")],
      "prod",
      [],
      'Cannot delete folder "prod" - it contains 2 subfolder(s)',
    ],
    [
      [],
      [folder("prod")],
      "prod",
      [["delete_folder", { id: "prod", moveServersTo: null }]],
      'Folder "prod" deleted successfully',
    ],
  ] as const)("deleting a folder that holds %j and %j", async (servers, folders, id, expected, toast) => {
    useAppStore.setState({ servers: [...servers], folders: [...folders] });
    const calls = scriptCore({});
    await removeItem({ type: "folder", item: folder(id) });
    expect(calls).toEqual(expected);
    expect(state().folders.some((f) => f.id === id)).toBe(expected.length === 0);
    expect(toastsShown()).toEqual([[expected.length ? "success" : "error", toast]]);
  });

  it("deletes a server, and keeps it when the core refuses", async () => {
    scriptCore({ delete_server: LOCKED });
    await removeItem({ type: "server", item: server("web") });
    expect(state().servers).toHaveLength(1);
    const calls = scriptCore({});
    await removeItem({ type: "server", item: server("web") });
    expect(calls).toEqual([["delete_server", { id: "web" }]]);
    expect(state().servers).toEqual([]);
    expect(toastsShown()).toEqual([
      ["error", `Failed to delete: ${LOCKED.text}`],
      ["success", 'Server "web" deleted successfully'],
    ]);
  });
});
