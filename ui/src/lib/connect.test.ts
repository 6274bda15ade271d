import { describe, expect, it } from "vitest";
import type { Folder, Server } from "./contract/records";
import { validatePreferences, preferenceZoom } from "./preferencesRules";
import { DEFAULT_PREFERENCES } from "./preferences";
import {
  clampMenu,
  dropAllowed,
  dropTarget,
  filterTree,
  foldersInTreeOrder,
  folderOptionLabel,
  parseExpandedFolders,
} from "./serverTree";

// prod > web > edge; ops at the root; a server in edge, one in ops, one at the root.
const stamps = { createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" };
const sshDefaults = {
  keyPath: null,
  agentForwarding: false,
  keepAliveInterval: 30,
  jumpServerId: null,
  keyPassphraseRemembered: false,
  x11Forwarding: "off" as const,
  color: null,
  label: null,
  terminalScheme: null,
  serial: null,
};
const folder = (id: string, name: string, parentId: string | null): Folder => ({
  id,
  name,
  parentId,
  ...stamps,
  color: null,
  label: null,
  terminalScheme: null,
});
const folders: Folder[] = [
  folder("prod", "Production", null),
  folder("web", "Web", "prod"),
  folder("edge", "Edge", "web"),
  folder("ops", "Ops", null),
];
const server = (id: string, name: string, host: string, folderId: string | null): Server => ({
  id,
  name,
  host,
  port: 22,
  username: "deploy",
  authType: "password",
  protocol: "ssh",
  usePassiveMode: null,
  folderId,
  ...stamps,
  ...sshDefaults,
});
const servers = [
  server("s1", "cdn-1", "10.0.0.7", "edge"),
  server("s2", "backup", "store.lan", "ops"),
  server("s3", "laptop", "127.0.0.1", null),
];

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
      "Production",
      "  └─ Web",
      "    └─ Edge",
      "Ops",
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

describe("preferences", () => {
  const messages = (fields: object) => validatePreferences({ ...DEFAULT_PREFERENCES, ...fields }).map((e) => e.message);
  it.each([
    [{ autosaveDelay: 250 }, ["Autosave delay must be at least 500 milliseconds"]],
    [{ autosaveDelay: 30001 }, ["Autosave delay must not exceed 30000 milliseconds"]],
    [{ autosaveDelay: 600.5 }, ["Autosave delay must be a whole number"]],
    [{ autoLockTimeout: 0 }, []],
    [{ autoLockTimeout: 0, autoLockEnabled: true }, ["Auto-lock timeout must be at least 1 minute"]],
    [{ autoLockTimeout: 121, autoLockEnabled: true }, ["Auto-lock timeout must not exceed 120 minutes"]],
    [
      { externalEditorType: "custom", externalEditorCustomCommand: "  " },
      ["Custom editor command is required when using custom editor"],
    ],
    [{ externalEditorType: "custom", externalEditorCustomCommand: "  ", externalEditorEnabled: false }, []],
    [
      { externalEditorType: "custom", externalEditorCustomCommand: "x".repeat(501) },
      ["Custom editor command is too long (max 500 characters)"],
    ],
  ])("%o", (fields, expected) => expect(messages(fields)).toEqual(expected));

  it.each([
    [1.1, 1, 1.2],
    [0.5, -1, 0.5],
    [2, 1, 2],
    [0.6, -1, 0.5],
  ] as const)("zoom %s step %s gives %s", (from, step, to) => {
    expect(preferenceZoom(from, step)).toBe(to);
  });
});
