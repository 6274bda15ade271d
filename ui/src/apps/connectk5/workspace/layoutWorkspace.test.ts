import { describe, expect, it } from "vitest";
import type { PaneContent } from "../../../lib/savedLayouts";
import { layoutWorkspace } from "./layoutWorkspace";

const pane = (id: string, content: PaneContent | null) => ({ kind: "pane", id, content });
const split = (first: object, second: object) => ({
  kind: "split",
  id: "s",
  direction: "row",
  ratio: 0.5,
  first,
  second,
});
const term = (serverId: string, serverName = serverId): PaneContent => ({ type: "terminal", serverId, serverName });
const files = (serverId: string): PaneContent => ({ type: "filemanager", serverId, serverName: serverId });
const local: PaneContent = { type: "local-terminal" };

const saved = [
  { id: "web", name: "Web" },
  { id: "db", name: "DB" },
];
const open = (layout: object) => {
  let n = 0;
  return layoutWorkspace(JSON.stringify(layout), saved, () => ++n);
};
const titles = (layout: object) => open(layout)?.tabs.map((t) => [t.title, t.serverId ?? null]);

describe("a saved layout as a workspace", () => {
  it.each<[string, object, [string, string | null][]]>([
    // Terminals named as opened by hand, under the saved name; files of another server say whose.
    [
      "two terminals",
      split(pane("a", term("web", "old")), pane("b", term("web"))),
      [
        ["Web", null],
        ["Web (2)", null],
      ],
    ],
    [
      "files here and there",
      split(pane("a", files("web")), pane("b", files("db"))),
      [
        ["Files", null],
        ["Files: DB", "db"],
      ],
    ],
    [
      "a server gone first",
      split(pane("a", term("gone", "Gone")), pane("b", term("db"))),
      [
        ["Gone", "gone"],
        ["DB", null],
      ],
    ],
    [
      "local shells",
      split(pane("a", local), pane("b", local)),
      [
        ["Local Terminal 1", null],
        ["Local Terminal 2", null],
      ],
    ],
  ])("%s", (_, layout, expected) => expect(titles(layout)).toEqual(expected));

  it("lands on its first saved server, or the local machine", () => {
    expect(open(split(pane("a", term("gone")), pane("b", term("db"))))).toMatchObject({
      serverId: "db",
      serverName: "DB",
    });
    expect(open(pane("a", local))).toMatchObject({ serverName: "localhost", splitMode: "none" });
  });

  it("keeps the panes of a split, the first focused", () => {
    const ws = open(split(pane("a", term("web")), pane("b", local)))!;
    expect(ws).toMatchObject({ id: "workspace-3", activeTabId: "tab-1", splitMode: "panes" });
    expect(ws.panes?.focusedPaneId).toBe("a");
  });

  it.each([
    ["no saved server", pane("a", term("gone"))],
    ["nothing in it", pane("a", null)],
  ])("opens nothing with %s", (_, layout) => expect(open(layout)).toBeNull());
});
