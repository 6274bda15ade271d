import { describe, expect, it } from "vitest";
import type { Folder, Server } from "./contract/records";
import { filterTree } from "./serverTree";
import { searchKeyAction, tabStop, treeKeyAction, treeRows } from "./treeKeyboard";

// ops (open, holds db) above web; web is closed; one server at the root.
const folder = (id: string, parentId: string | null = null) => ({ id, name: id, parentId }) as Folder;
const server = (id: string, folderId: string | null = null) =>
  ({ id, name: id, host: `${id}.example`, username: "u", folderId }) as Server;
const folders = [folder("ops"), folder("web"), folder("empty", "ops")];
const servers = [server("db", "ops"), server("www", "web"), server("root")];
const rows = (query = "", open = ["ops"]) =>
  treeRows(folders, servers, filterTree(folders, servers, query, new Set(open)));
const order = (query = "", open = ["ops"]) => rows(query, open).map((r) => r.row.item.id);

describe("tree rows", () => {
  it.each([
    ["", ["ops"], ["ops", "empty", "db", "web", "root"]],
    ["", [], ["ops", "web", "root"]],
    ["", ["ops", "web", "empty"], ["ops", "empty", "db", "web", "www", "root"]],
    // A query draws every shown folder open, and only what holds a match.
    ["ww", [], ["web", "www"]],
    ["nothing", ["ops"], []],
  ])("query %j with %j open", (query, open, ids) => expect(order(query, open)).toEqual(ids));

  it("stops at a folder cycle", () => {
    const looped = [{ ...folder("a"), parentId: "b" }, { ...folder("b"), parentId: "a" }, folder("top")];
    expect(treeRows(looped, [], filterTree(looped, [], "", new Set(["a", "b"]))).map((r) => r.row.item.id)).toEqual([
      "top",
    ]);
  });
});

describe("tree keys", () => {
  const focus = (id: string) => ({ kind: "focus", id });
  const none = { kind: "none" };
  it.each([
    // on, key, searching, action
    ["ops", "ArrowDown", false, focus("empty")],
    ["root", "ArrowDown", false, focus("root")],
    ["ops", "ArrowUp", false, focus("ops")],
    ["db", "ArrowUp", false, focus("empty")],
    ["db", "Home", false, focus("ops")],
    ["ops", "End", false, focus("root")],
    ["web", "ArrowRight", false, { kind: "expand", id: "web", open: true }],
    ["ops", "ArrowRight", false, focus("empty")],
    ["empty", "ArrowRight", false, none],
    ["db", "ArrowRight", false, none],
    ["ops", "ArrowLeft", false, { kind: "expand", id: "ops", open: false }],
    ["ops", "ArrowLeft", true, none],
    ["db", "ArrowLeft", false, focus("ops")],
    ["root", "ArrowLeft", false, none],
    ["empty", "ArrowLeft", false, focus("ops")],
    ["db", "F2", false, { kind: "rename", id: "db" }],
    ["db", "a", false, null],
    ["nowhere", "ArrowDown", false, null],
  ])("%s, %s (searching: %s)", (on, key, searching, action) =>
    expect(treeKeyAction(rows(), on, { key }, searching)).toEqual(action),
  );

  it.each([
    ["Enter", false, "activate"],
    [" ", false, "activate"],
    ["ContextMenu", false, "menu"],
    ["F10", true, "menu"],
  ])("%j (shift: %s) on a row: %s", (key, shiftKey, kind) =>
    expect(treeKeyAction(rows(), "db", { key, shiftKey }, false)).toEqual({
      kind,
      row: { type: "server", item: servers[0] },
    }),
  );

  it("leaves plain F10 to the page", () => expect(treeKeyAction(rows(), "db", { key: "F10" }, false)).toBeNull());
});

describe("search box keys and the tab stop", () => {
  it.each([
    ["", "Enter", { kind: "activate", row: { type: "server", item: servers[0] } }],
    ["ww", "Enter", { kind: "activate", row: { type: "server", item: servers[1] } }],
    ["nothing", "Enter", null],
    ["", "ArrowDown", { kind: "focus", id: "ops" }],
    ["nothing", "ArrowDown", { kind: "none" }],
    ["", "a", null],
  ])("query %j, %s", (query, key, action) => expect(searchKeyAction(rows(query), { key })).toEqual(action));

  it.each([
    [null, "ops"],
    ["db", "db"],
    // A focused row no longer drawn gives the stop back to the first.
    ["www", "ops"],
  ])("focused %j: %j", (focused, stop) => expect(tabStop(rows(), focused)).toBe(stop));
  it("has none in an empty tree", () => expect(tabStop([], null)).toBeUndefined());
});
