import { describe, expect, it } from "vitest";
import { readDragItem } from "./useTreeDrag";

const carrying = (data: string) => ({ dataTransfer: { getData: () => data } as unknown as DataTransfer });

describe("a drop from elsewhere in the page", () => {
  it.each<[string, string, unknown]>([
    ["a folder", '{"type":"folder","id":"f1"}', { type: "folder", id: "f1" }],
    ["a server", '{"type":"server","id":"s1"}', { type: "server", id: "s1" }],
    ["another kind of item", '{"type":"tab","id":"t1"}', null],
    ["an item without an id", '{"type":"server","id":7}', null],
    ["no data", "", null],
    ["text that is no item", "ls -la", null],
  ])("carrying %s", (_, data, expected) => expect(readDragItem(carrying(data))).toEqual(expected));
});
