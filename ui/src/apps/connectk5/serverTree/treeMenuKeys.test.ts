import { describe, expect, it } from "vitest";
import { menuKeyTarget } from "./treeMenuKeys";

describe("keys in the server tree's menu", () => {
  it.each<[string, number, number | null]>([
    ["ArrowDown", 0, 1],
    ["ArrowDown", 4, 0],
    ["ArrowUp", 0, 4],
    ["ArrowUp", 3, 2],
    ["ArrowDown", -1, 0],
    ["Home", 3, 0],
    ["End", 0, 4],
    ["Enter", 2, null],
    ["a", 2, null],
  ])("%s from entry %i of 5 goes to %s", (key, at, expected) => expect(menuKeyTarget(key, at, 5)).toBe(expected));
});
