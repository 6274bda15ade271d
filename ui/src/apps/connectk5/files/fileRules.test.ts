import { describe, expect, it } from "vitest";
import type { FileEntry } from "../../../lib/contract/records";
import {
  clickedSelection,
  conflictFor,
  deleteQuestion,
  EDITOR_SIZE_CAP,
  footerLabel,
  freeName,
  homeCandidates,
  isConnectionError,
  isPlainEntryName,
  joinPath,
  opensInEditor,
  parentPath,
  renamedPath,
  sortEntries,
  type SortOrder,
} from "./fileRules";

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

  it.each([
    ["root", ["/root", "~", "/"]],
    ["ops", ["/home/ops", "~", "/"]],
    [undefined, ["~", "/"]],
  ])("the home of %s is looked for in %j", (user, expected) => expect(homeCandidates(user)).toEqual(expected));
});

describe("selection", () => {
  it.each<[string, string[], string, boolean, string[]]>([
    ["a click selects the row alone", ["/a", "/b"], "/c", false, ["/c"]],
    ["a Ctrl click adds the row", ["/a"], "/b", true, ["/a", "/b"]],
    ["a Ctrl click on a selected row takes it out", ["/a", "/b"], "/a", true, ["/b"]],
    ["a click on the only selected row keeps it", ["/a"], "/a", false, ["/a"]],
  ])("%s", (_, before, path, additive, after) => {
    const prev = new Set(before);
    expect([...clickedSelection(prev, path, additive)]).toEqual(after);
    expect([...prev]).toEqual(before);
  });
});

describe("sortEntries", () => {
  const e = (name: string, size: number, modified: string, is_directory = false): FileEntry => ({
    name,
    path: `/${name}`,
    size,
    modified,
    is_directory,
    permissions: "",
  });
  const entries = [
    e("b.txt", 30, "2024-01-02"),
    e("dir", 0, "2024-01-01", true),
    e("a.txt", 10, "2024-01-03"),
    e("c.txt", 20, "2024-01-01"),
  ];
  it.each<[SortOrder, string[]]>([
    ["name-asc", ["dir", "a.txt", "b.txt", "c.txt"]],
    ["name-desc", ["dir", "c.txt", "b.txt", "a.txt"]],
    ["size-asc", ["dir", "a.txt", "c.txt", "b.txt"]],
    ["size-desc", ["dir", "b.txt", "c.txt", "a.txt"]],
    ["date-asc", ["dir", "c.txt", "b.txt", "a.txt"]],
    ["date-desc", ["dir", "a.txt", "b.txt", "c.txt"]],
  ])("%s", (order, names) => expect(sortEntries(entries, order).map((x) => x.name)).toEqual(names));
});

describe("pane and dialog texts", () => {
  it.each([
    [1, 0, 0, "Are you sure you want to delete this file? This action cannot be undone.", "Delete File"],
    [3, 0, 0, "Are you sure you want to delete these 3 files? This action cannot be undone.", "Delete 3 Files"],
    [
      1,
      1,
      4,
      "Are you sure you want to delete this folder? This action cannot be undone. The selected folders hold 4 more item(s): 5 item(s) will be deleted in all.",
      "Delete Folder",
    ],
    [2, 2, 0, "Are you sure you want to delete these 2 folders? This action cannot be undone.", "Delete 2 Folders"],
    [3, 1, 0, "Are you sure you want to delete these 3 items? This action cannot be undone.", "Delete 3 Items"],
  ])("%i selected, %i folders, %i inside", (count, folders, inside, message, confirmText) =>
    expect(deleteQuestion(count, folders, inside)).toEqual({ message, confirmText }),
  );
  it("labels the footer by the selection", () => {
    expect(footerLabel("Download", 0)).toBe("Download 0 file(s)");
    expect(footerLabel("Upload", 2)).toBe("Upload 2 file(s)");
  });
});

describe("conflicts", () => {
  const listing = (entries: [string, boolean, number][]) => ({
    listing: new Map(entries.map(([name, is_directory, size]) => [name, { is_directory, size }])),
  });
  const file = (name: string, size: number) => ({ name, size, is_directory: false });
  it.each([
    ["download", file("a.bin", 10), listing([]), null],
    [
      "download",
      file("a.bin", 10),
      listing([["a.bin", false, 10]]),
      { exists: true, canResume: false, renameTo: "a (1).bin" },
    ],
    [
      "download",
      file("a.bin", 10),
      listing([["a.bin.k5part", false, 4]]),
      { exists: false, canResume: true, renameTo: "a (1).bin" },
    ],
    [
      "download",
      file("a.bin", 10),
      listing([
        ["a.bin", false, 10],
        ["a (1).bin", false, 1],
        ["a.bin.k5part", false, 4],
      ]),
      { exists: true, canResume: true, renameTo: "a (2).bin" },
    ],
    [
      "upload",
      file("a.bin", 10),
      listing([["a.bin", false, 4]]),
      { exists: true, canResume: true, renameTo: "a (1).bin" },
    ],
    [
      "upload",
      file("a.bin", 10),
      listing([["a.bin", false, 10]]),
      { exists: true, canResume: false, renameTo: "a (1).bin" },
    ],
    [
      "upload",
      file("a.bin", 10),
      listing([["a.bin", false, 12]]),
      { exists: true, canResume: false, renameTo: "a (1).bin" },
    ],
    ["upload", file("a.bin", 10), listing([["a.bin.k5part", false, 4]]), null],
    [
      "upload",
      { name: "dir", size: 0, is_directory: true },
      listing([["dir", true, 0]]),
      { exists: true, canResume: false, renameTo: "dir (1)" },
    ],
  ] as const)("%s %o into %o", (direction, entry, state, expected) =>
    expect(conflictFor(direction, entry, state)).toEqual(expected),
  );
  it.each([
    ["notes", new Set<string>(), "notes (1)"],
    [".bashrc", new Set([".bashrc (1)"]), ".bashrc (2)"],
    ["a.tar.gz", new Set<string>(), "a.tar (1).gz"],
  ])("a free name for %s", (name, taken, expected) => expect(freeName(name, taken)).toBe(expected));
});

describe("opening a file", () => {
  it.each([
    [{ name: "notes.yml", size: 10, is_directory: false }, true],
    [{ name: "Makefile", size: 10, is_directory: false }, true],
    [{ name: ".bashrc", size: 10, is_directory: false }, true],
    [{ name: "photo.JPG", size: 10, is_directory: false }, false],
    [{ name: "big.log", size: EDITOR_SIZE_CAP + 1, is_directory: false }, false],
    [{ name: "exact.log", size: EDITOR_SIZE_CAP, is_directory: false }, true],
    [{ name: "src", size: 0, is_directory: true }, false],
  ])("%o opens in the editor: %s", (entry, expected) => expect(opensInEditor(entry)).toBe(expected));
});
