import { describe, expect, it } from "vitest";
import type { Folder } from "./contract/records";
import { effectiveMarks, hasLabel, labelFilter } from "./serverMarks";

const folder = (id: string, parentId: string | null, color: string | null, label: string | null): Folder => ({
  id,
  name: id,
  parentId,
  createdAt: "",
  updatedAt: "",
  color,
  label,
  terminalScheme: null,
});

// prod (red, PROD) > web (blue, no label) > edge (nothing); a loop a <-> b.
const folders = [
  folder("prod", null, "#ff0000", "PROD"),
  folder("web", "prod", "#0000ff", null),
  folder("edge", "web", null, null),
  folder("a", "b", null, null),
  folder("b", "a", null, null),
];

describe("server marks", () => {
  it.each<
    [string, { color: string | null; label: string | null; folderId: string | null }, [string | null, string | null]]
  >([
    ["its own", { color: "#00ff00", label: "DB", folderId: "edge" }, ["#00ff00", "DB"]],
    [
      "the nearest folder's colour, a farther one's label",
      { color: null, label: null, folderId: "edge" },
      ["#0000ff", "PROD"],
    ],
    ["its own label, its folder's colour", { color: null, label: "X", folderId: "prod" }, ["#ff0000", "X"]],
    ["none at the root", { color: null, label: null, folderId: null }, [null, null]],
    ["none under a missing folder", { color: null, label: null, folderId: "gone" }, [null, null]],
    ["none under folders in a loop", { color: null, label: null, folderId: "a" }, [null, null]],
  ])("%s", (_name, server, [color, label]) => {
    expect(effectiveMarks(server, folders)).toEqual({ color, label });
  });

  it.each<[string, string | null, string]>([
    ["web", null, "web"],
    ["label:PROD", "PROD", ""],
    ["db label:prod  eu", "prod", "db  eu"],
    ["labels:x", null, "labels:x"],
  ])("reads the filter %j", (query, label, rest) => {
    expect(labelFilter(query)).toEqual({ label, rest });
  });

  it("compares labels without case", () => {
    expect(hasLabel({ color: null, label: "Prod" }, "PROD")).toBe(true);
    expect(hasLabel({ color: null, label: null }, "PROD")).toBe(false);
  });
});
