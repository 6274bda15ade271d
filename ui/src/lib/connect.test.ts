import { describe, expect, it } from "vitest";
import type { Folder, Server } from "../store/types";
import { validatePreferences, preferenceZoom } from "./preferencesRules";
import { DEFAULT_PREFERENCES } from "./preferences";
import { emptyServerForm, parsePort, toServerInput, validateServerForm, withProtocol } from "./serverForm";
import { clampMenu, dropAllowed, dropTarget, filterTree, foldersInTreeOrder, folderOptionLabel, parseExpandedFolders } from "./serverTree";
import { reconnectFailure, selectionUrl } from "./terminalLinks";
import { createInputQueue, createOutputWriter } from "./terminalOutput";
import { buildSnapshot, parseSnapshot, restoreCdLine, restoreDecision, SNAPSHOT_MAX_AGE_MS } from "./workspaceSnapshot";

// prod > web > edge; ops at the root; a server in edge, one in ops, one at the root.
const stamps = { createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" };
const folder = (id: string, name: string, parentId: string | null): Folder => ({ id, name, parentId, ...stamps });
const folders: Folder[] = [folder("prod", "Production", null), folder("web", "Web", "prod"), folder("edge", "Edge", "web"), folder("ops", "Ops", null)];
const server = (id: string, name: string, host: string, folderId: string | null): Server => ({
  id, name, host, port: 22, username: "deploy", authType: "password", protocol: "ssh", usePassiveMode: null, folderId, ...stamps,
});
const servers = [server("s1", "cdn-1", "10.0.0.7", "edge"), server("s2", "backup", "store.lan", "ops"), server("s3", "laptop", "127.0.0.1", null)];

describe("tree search", () => {
  it.each([
    // query, servers shown, folders shown
    ["10.0.0", ["s1"], ["edge", "web", "prod"]],
    ["STORE", ["s2"], ["ops"]],
    ["web", [], ["web"]],
    ["deploy", ["s1", "s2", "s3"], ["edge", "web", "prod", "ops"]],
    ["nothing", [], []],
  ])("%s", (query, shownServers, shownFolders) => {
    const view = filterTree(folders, servers, query, new Set());
    expect([...(view.shownServers ?? [])].sort()).toEqual([...shownServers].sort());
    expect([...(view.shownFolders ?? [])].sort()).toEqual([...shownFolders].sort());
    for (const id of shownFolders) expect(view.isExpanded(id)).toBe(true);
  });

  it("a blank query shows everything with the stored expansion", () => {
    const view = filterTree(folders, servers, "  ", new Set(["ops"]));
    expect(view.shownServers).toBeNull();
    expect([view.isExpanded("ops"), view.isExpanded("prod")]).toEqual([true, false]);
  });

  it("survives a folder cycle", () => {
    const looped = [folder("a", "A", "b"), folder("b", "B", "a")];
    const view = filterTree(looped, [server("x", "x", "h", "a")], "x", new Set());
    expect([...(view.shownFolders ?? [])].sort()).toEqual(["a", "b"]);
  });

  it.each([
    [null, new Set<string>()],
    ["not json", new Set<string>()],
    ['{"a":1}', new Set<string>()],
    ['["a", 3, "b"]', new Set(["a", "b"])],
  ])("stored expansion %s", (text, expected) => expect(parseExpandedFolders(text)).toEqual(expected));
});

describe("folder drops", () => {
  it.each([
    // dragged, dropped on (null = elsewhere), result
    [{ type: "folder", id: "prod" }, "edge", "refused"],
    [{ type: "folder", id: "prod" }, "web", "refused"],
    [{ type: "folder", id: "prod" }, "prod", { folderId: null }],
    [{ type: "folder", id: "web" }, "ops", { folderId: "ops" }],
    [{ type: "folder", id: "edge" }, null, { folderId: null }],
    [{ type: "server", id: "s1" }, "prod", { folderId: "prod" }],
    [{ type: "server", id: "s1" }, null, { folderId: null }],
  ] as const)("%o onto %s", (item, on, expected) => {
    expect(dropTarget(folders, item, on)).toEqual(expected);
  });

  it("shows no drop effect over the folder itself or below it", () => {
    expect(dropAllowed(folders, { type: "folder", id: "web" }, "web")).toBe(false);
    expect(dropAllowed(folders, { type: "folder", id: "web" }, "edge")).toBe(false);
    expect(dropAllowed(folders, { type: "folder", id: "web" }, "ops")).toBe(true);
    expect(dropAllowed(folders, { type: "server", id: "s1" }, "edge")).toBe(true);
  });

  it("lists folders depth first with their prefixes", () => {
    expect(foldersInTreeOrder(folders).map(({ folder, depth }) => folderOptionLabel(folder.name, depth))).toEqual([
      "Production", "  └─ Web", "    └─ Edge", "Ops",
    ]);
  });

  it.each([
    [100, 100, 100, 100],
    [1900, 50, 1410, 50],
    [10, 990, 10, 840],
  ])("menu at %s,%s in a 1600x1000 window opens at %s,%s", (x, y, ex, ey) => {
    expect(clampMenu(x, y, 1600, 1000)).toEqual({ x: ex, y: ey });
  });
});

describe("server form", () => {
  it("switches port and authentication with the protocol", () => {
    const key = { ...emptyServerForm(), authType: "privateKey" as const };
    const ftp = withProtocol(key, "ftp");
    expect([ftp.port, ftp.authType]).toEqual([21, "password"]);
    const back = withProtocol(ftp, "ssh");
    expect([back.port, back.authType]).toEqual([22, "password"]);
    expect(withProtocol(key, "ssh").authType).toBe("privateKey");
    expect(withProtocol(key, "ftps").port).toBe(21);
  });

  it.each([["", 22], ["abc", 22], ["2222", 2222], ["0", 0], ["70000", 70000]])("port text %j reads %s", (text, port) => {
    expect(parsePort(text)).toBe(port);
  });

  it.each([
    // form changes, editing, expected messages
    [{}, false, ["name", "host", "username", "password"]],
    [{ name: "a", host: "h", username: "u" }, true, []],
    [{ name: "a", host: "h", username: "u", port: 0 }, true, ["port"]],
    [{ name: "a", host: "h", username: "u", authType: "privateKey" }, false, ["privateKey"]],
    [{ name: " ", host: "h", username: "u", password: "p" }, false, ["name"]],
  ] as const)("%o (editing %s)", (fields, editing, expected) => {
    expect(Object.keys(validateServerForm({ ...emptyServerForm(), ...fields }, editing)).sort()).toEqual([...expected].sort());
  });

  it("sends trimmed fields and only the chosen, typed secret", () => {
    const form = { ...emptyServerForm("f"), name: " web ", host: " h ", username: " u ", password: "pw", privateKey: "KEY" };
    expect(toServerInput(form)).toEqual({
      name: "web", host: "h", port: 22, username: "u", authType: "password", protocol: "ssh", usePassiveMode: true, folderId: "f", password: "pw",
    });
    expect(toServerInput({ ...form, password: "" })).not.toHaveProperty("password");
    expect(toServerInput({ ...form, authType: "privateKey" })).toMatchObject({ privateKey: "KEY" });
    expect(toServerInput({ ...form, authType: "privateKey" })).not.toHaveProperty("password");
  });
});

describe("workspace snapshot", () => {
  const now = 1_800_000_000_000;
  const snap = (extra: object) => ({ version: 1 as const, workspaces: [{ id: "w" }], activeWorkspaceId: null, timestamp: now, ...extra });

  it.each([
    // snapshot fields, profile, decision
    [{ profileName: "Ops" }, "Ops", "restore"],
    [{}, "Ops", "restore"],
    [{ profileName: null }, "Ops", "other-profile"],
    [{ profileName: "Dev" }, "Ops", "other-profile"],
    [{ profileName: "Ops", timestamp: now - SNAPSHOT_MAX_AGE_MS }, "Ops", "restore"],
    [{ profileName: "Ops", timestamp: now - SNAPSHOT_MAX_AGE_MS - 1 }, "Ops", "stale"],
    [{ profileName: "Ops", workspaces: [] }, "Ops", "empty"],
  ])("%o for %s", (fields, profile, decision) => {
    expect(restoreDecision(parseSnapshot(JSON.stringify(snap(fields))), profile, now)).toBe(decision);
  });

  it.each([null, "", "{", '{"version":2,"workspaces":[]}', "null"])("unreadable %j is nothing", (text) => {
    expect(parseSnapshot(text)).toBeNull();
  });

  it("keeps tab paths and the first browser state of the server, never file contents", () => {
    const ws = {
      id: "workspace-1", serverId: "s1", serverName: "cdn", activeTabId: "t2", splitMode: "none" as const,
      tabs: [
        { id: "t1", sessionId: "a", title: "Terminal", type: "terminal" as const, isLocal: false },
        { id: "t2", sessionId: "a", title: "x.txt", type: "editor" as const, filePath: "/x.txt", fileContent: "secret", isModified: true },
      ],
    };
    const states = { a: { serverId: "s1", remotePath: "/srv", localPath: "/home" }, b: { serverId: "s1", remotePath: "/other", localPath: "" } };
    const out = buildSnapshot([ws], "workspace-1", states, "Ops", now);
    expect(out).toEqual({
      version: 1, activeWorkspaceId: "workspace-1", timestamp: now, profileName: "Ops",
      workspaces: [{
        id: "workspace-1", serverId: "s1", serverName: "cdn", activeTabId: "t2", splitMode: "none",
        tabs: [{ id: "t1", sessionId: "a", title: "Terminal", type: "terminal" }, { id: "t2", sessionId: "a", title: "x.txt", type: "editor", filePath: "/x.txt" }],
        sftpState: { remotePath: "/srv", localPath: "/home" },
      }],
    });
  });

  it.each([
    ["/srv/www", "cd -- '/srv/www'\n"],
    ["/srv/it's; rm -rf ~", "cd -- '/srv/it'\\''s; rm -rf ~'\n"],
    ["/tmp/$(reboot)`id`", "cd -- '/tmp/$(reboot)`id`'\n"],
    ["-rf", "cd -- '-rf'\n"],
    ["/srv/a\nrm -rf ~", null],
    ["/srv/a\rb", null],
    ["/srv/\u001b[31m", null],
    ["", null],
  ])("restore cd for %j", (path, line) => expect(restoreCdLine(path)).toBe(line));
});

describe("terminal addresses", () => {
  it.each([
    ["https://example.org/a?b=1", "https://example.org/a?b=1"],
    ["  http://example.org  ", "http://example.org"],
    ["www.example.org", "https://www.example.org"],
    ["ftp://example.org", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["https://exa mple.org", null],
    ["https://", null],
  ])("%j opens %j", (selection, url) => expect(selectionUrl(selection)).toBe(url));

  it.each([
    ["Authentication failed", "Reconnection failed: Authentication error"],
    ["Connection timeout after 10s", "Reconnection failed: Connection timeout"],
    ["connect: Connection refused", "Reconnection failed: Connection refused"],
    ["Host unreachable", "Reconnection failed: Host unreachable"],
  ])("reconnect failure %j", (error, line) => expect(reconnectFailure(error)).toBe(line));
});

describe("preferences", () => {
  const messages = (fields: object) => validatePreferences({ ...DEFAULT_PREFERENCES, ...fields }).map((e) => e.message);
  it.each([
    [{ autosaveDelay: 250 }, ["Autosave delay must be at least 500 milliseconds"]],
    [{ autosaveDelay: 30001 }, ["Autosave delay must not exceed 30000 milliseconds"]],
    [{ autosaveDelay: 600.5 }, ["Autosave delay must be a whole number"]],
    [{ autoLockTimeout: 0 }, []],
    [{ autoLockTimeout: 0, autoLockEnabled: true }, ["Auto-lock timeout must be at least 1 minute"]],
    [{ autoLockTimeout: 121, autoLockEnabled: true }, ["Auto-lock timeout must not exceed 120 minutes"]],
    [{ externalEditorType: "custom", externalEditorCustomCommand: "  " }, ["Custom editor command is required when using custom editor"]],
    [{ externalEditorType: "custom", externalEditorCustomCommand: "  ", externalEditorEnabled: false }, []],
    [{ externalEditorType: "custom", externalEditorCustomCommand: "x".repeat(501) }, ["Custom editor command is too long (max 500 characters)"]],
  ])("%o", (fields, expected) => expect(messages(fields)).toEqual(expected));

  it.each([[1.1, 1, 1.2], [0.5, -1, 0.5], [2, 1, 2], [0.6, -1, 0.5]] as const)("zoom %s step %s gives %s", (from, step, to) => {
    expect(preferenceZoom(from, step)).toBe(to);
  });
});

describe("terminal output", () => {
  const fakeTerminal = () => {
    const writes: (string | Uint8Array)[] = [];
    const callbacks: (() => void)[] = [];
    return { writes, callbacks, write: (data: string | Uint8Array, cb?: () => void) => { writes.push(data); if (cb) callbacks.push(cb); } };
  };

  it("joins one delivery's chunks into one write and, past the allowance, settles them once parsed", async () => {
    const term = fakeTerminal();
    const writer = createOutputWriter(term, undefined, 0);
    // "é" is C3 A9: cut between two events it must reach the emulator as one sequence of bytes.
    const settled: number[] = [];
    writer.push(new Uint8Array([0x61, 0xc3])).then(() => settled.push(1));
    writer.push(new Uint8Array([0xa9, 0x62])).then(() => settled.push(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(term.writes).toEqual([new Uint8Array([0x61, 0xc3, 0xa9, 0x62])]);
    expect(new TextDecoder().decode(term.writes[0] as Uint8Array)).toBe("aéb");
    expect(settled).toEqual([]);
    term.callbacks[0]();
    await Promise.resolve();
    expect(settled).toEqual([1, 2]);
    expect(writer.parsed).toBe(4);
  });

  it("settles at once while the unparsed backlog fits the allowance", async () => {
    const term = fakeTerminal();
    const writer = createOutputWriter(term, undefined, 5);
    const settled: string[] = [];
    writer.push("abc").then(() => settled.push("abc"));
    await new Promise((r) => setTimeout(r, 0));
    writer.push("def").then(() => settled.push("def"));
    await new Promise((r) => setTimeout(r, 0));
    // 3 unparsed fit, 6 do not: the second waits for the emulator.
    expect(settled).toEqual(["abc"]);
    term.callbacks[0]();
    term.callbacks[1]();
    await Promise.resolve();
    expect(settled).toEqual(["abc", "def"]);
  });

  it("acknowledges everything pending when the view goes", async () => {
    const term = fakeTerminal();
    const writer = createOutputWriter(term, undefined, 0);
    const first = writer.push("one");
    await new Promise((r) => setTimeout(r, 0));
    const second = writer.push("two");
    writer.dispose();
    await expect(Promise.all([first, second])).resolves.toBeDefined();
    await expect(writer.push("late")).resolves.toBeUndefined();
  });
});

describe("terminal input", () => {
  it("sends one call at a time, in order, joining what was typed meanwhile", async () => {
    const calls: string[] = [];
    let release: () => void = () => {};
    const send = createInputQueue((data) => {
      calls.push(data);
      return new Promise<void>((resolve) => (release = resolve));
    });
    send("s");
    send("t");
    send("ty");
    expect(calls).toEqual(["s"]);
    release();
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(["s", "tty"]);
    release();
    await new Promise((r) => setTimeout(r, 0));
    send("\n");
    expect(calls).toEqual(["s", "tty", "\n"]);
  });

  it("goes on after a failed call", async () => {
    const calls: string[] = [];
    const send = createInputQueue(async (data) => {
      calls.push(data);
      if (data === "a") throw "Not found";
    });
    send("a");
    send("b");
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(["a", "b"]);
  });
});
