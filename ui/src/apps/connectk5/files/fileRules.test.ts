import { describe, expect, it } from "vitest";
import type { FileEntry } from "../../../lib/contract/records";
import { isConnectionError, isPlainEntryName, joinPath, parentPath, renamedPath, sortEntries, type SortOrder } from "./fileRules";

describe("isConnectionError", () => {
  it.each([
    ["SSH error: Connection lost", true],
    ["Socket disconnected", true],
    ["write: Broken pipe", true],
    ["connect: Connection refused", true],
    ["Network unreachable", true],
    ["Connection reset by peer", true],
    ["No such file: connection lost", false],
    ["Permission denied", false],
    ["Directory not empty", false],
    ["File exists", false],
    ["Timeout", false],
  ])("%s -> %s", (text, expected) => expect(isConnectionError(text)).toBe(expected));
});

describe("names and paths", () => {
  it.each([
    ["notes.txt", true],
    [".bashrc", true],
    ["..x", true],
    ["", false],
    [".", false],
    ["..", false],
    ["../../.ssh/authorized_keys", false],
    ["a\\b", false],
    ["a\0b", false],
  ])("plain name %j -> %s", (name, expected) => expect(isPlainEntryName(name)).toBe(expected));

  it.each([
    ["/etc", "x", "/x"],
    ["/home/u/a.txt", "b.txt", "/home/u/b.txt"],
    ["C:\\Users\\u\\a.txt", "b.txt", "C:\\Users\\u\\b.txt"],
    ["a.txt", "b.txt", "b.txt"],
  ])("rename %s to %s", (path, name, expected) => expect(renamedPath(path, name)).toBe(expected));

  it("joins and climbs", () => {
    expect(joinPath("/", "f")).toBe("/f");
    expect(joinPath("/home/u", "f")).toBe("/home/u/f");
    expect(joinPath("C:\\tmp", "f")).toBe("C:\\tmp\\f");
    expect(parentPath("/home/u")).toBe("/home");
    expect(parentPath("/home")).toBe("/");
    expect(parentPath("/")).toBe("/");
  });
});

describe("sortEntries", () => {
  const e = (name: string, size: number, modified: string, is_directory = false): FileEntry => ({
    name, path: `/${name}`, size, modified, is_directory, permissions: "",
  });
  const entries = [e("b.txt", 30, "2024-01-02"), e("dir", 0, "2024-01-01", true), e("a.txt", 10, "2024-01-03"), e("c.txt", 20, "2024-01-01")];
  it.each<[SortOrder, string[]]>([
    ["name-asc", ["dir", "a.txt", "b.txt", "c.txt"]],
    ["name-desc", ["dir", "c.txt", "b.txt", "a.txt"]],
    ["size-asc", ["dir", "a.txt", "c.txt", "b.txt"]],
    ["size-desc", ["dir", "b.txt", "c.txt", "a.txt"]],
    ["date-asc", ["dir", "c.txt", "b.txt", "a.txt"]],
    ["date-desc", ["dir", "a.txt", "b.txt", "c.txt"]],
  ])("%s", (order, names) => expect(sortEntries(entries, order).map((x) => x.name)).toEqual(names));
});
