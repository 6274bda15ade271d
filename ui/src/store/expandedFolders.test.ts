import { beforeEach, describe, expect, it, vi } from "vitest";
import { STORAGE_KEYS } from "../lib/storage";

// The store reads browser storage when it is created, so every test gets a fresh module.
async function freshFolders(stored?: string) {
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem(STORAGE_KEYS.expandedFolders, stored);
  vi.resetModules();
  return (await import("./expandedFolders")).useExpandedFolders;
}
const storedIds = () => JSON.parse(localStorage.getItem(STORAGE_KEYS.expandedFolders) ?? "null");

beforeEach(() => localStorage.clear());

describe("the server tree's open folders", () => {
  it.each([
    [undefined, []],
    ['["a","b"]', ["a", "b"]],
    ['["a",7,null]', ["a"]],
    ["{", []],
    ['{"a":true}', []],
  ])("read back from %j", async (stored, ids) => {
    expect([...(await freshFolders(stored)).getState().expanded]).toEqual(ids);
  });

  it("every change is written at once and survives a restart", async () => {
    let folders = await freshFolders();
    folders.getState().toggle("a");
    folders.getState().setExpanded("b", true);
    folders.getState().setExpanded("b", true);
    folders.getState().toggle("a");
    expect(storedIds()).toEqual(["b"]);
    const written = localStorage.getItem(STORAGE_KEYS.expandedFolders) ?? undefined;
    folders = await freshFolders(written);
    expect([...folders.getState().expanded]).toEqual(["b"]);
  });
});
