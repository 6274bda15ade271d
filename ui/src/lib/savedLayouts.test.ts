import { describe, expect, it } from "vitest";
import { singlePane, splitPane, type PaneLayout } from "./paneLayout";
import { contentOf, instantiate, suggestedName, templateOf, type TabLike } from "./savedLayouts";

const home = { serverId: "s-web1", serverName: "web1" };
const tabs: Record<string, TabLike> = {
  a: { id: "a", type: "terminal" },
  b: { id: "b", type: "terminal", serverId: "s-web2", serverName: "web2" },
  c: { id: "c", type: "local-terminal" },
  d: { id: "d", type: "filemanager" },
  e: { id: "e", type: "insights" },
};

// a | (b over (c | d)), and an empty fifth pane below d showing insights (not reopened).
function tree(): PaneLayout {
  let layout: PaneLayout = singlePane("pa", "a");
  layout = splitPane(layout, "pa", "row", singlePane("pb", "b"), "s1");
  layout = splitPane(layout, "pb", "column", singlePane("pc", "c"), "s2");
  layout = splitPane(layout, "pc", "row", singlePane("pd", "d"), "s3");
  return splitPane(layout, "pd", "column", singlePane("pe", "e"), "s4");
}

const template = () => templateOf(tree(), (id) => contentOf(id ? tabs[id] : undefined, home));

function draw(layout: PaneLayout): string {
  if (layout.kind === "pane") return layout.tabId ?? "_";
  return `${layout.direction}(${draw(layout.first)},${draw(layout.second)})`;
}

function ids() {
  let n = 0;
  return () => `t${++n}`;
}

describe("saved layouts", () => {
  it("keeps what each pane shows, on which server", () => {
    const made = instantiate(JSON.stringify(template()), ids())!;
    expect(made.tabs).toEqual([
      { id: "t1", type: "terminal", serverId: "s-web1", serverName: "web1" },
      { id: "t2", type: "terminal", serverId: "s-web2", serverName: "web2" },
      { id: "t3", type: "local-terminal" },
      { id: "t4", type: "filemanager", serverId: "s-web1", serverName: "web1" },
    ]);
    expect(draw(made.layout)).toBe("row(t1,column(t2,row(t3,column(t4,_))))");
  });

  it("names a layout after its panes and servers", () => {
    expect(suggestedName(template())).toBe("5 panes on web1, web2, local");
    expect(suggestedName({ kind: "pane", id: "p", content: null })).toBe("1 pane");
  });

  it.each<[string, string]>([
    ["not JSON", "{"],
    ["not a tree", '"pane"'],
    ["a pane without id", '{"kind":"pane","content":null}'],
    [
      "a split missing a side",
      '{"kind":"split","id":"s","direction":"row","ratio":0.5,"first":{"kind":"pane","id":"p"}}',
    ],
    [
      "a pane id twice",
      '{"kind":"split","id":"s","direction":"row","ratio":0.5,"first":{"kind":"pane","id":"p"},"second":{"kind":"pane","id":"p"}}',
    ],
  ])("refuses %s", (_name, text) => {
    expect(instantiate(text, ids())).toBeNull();
  });

  it.each<[string, unknown, string[]]>([
    ["an unknown kind of content", { type: "insights", serverId: "s" }, []],
    ["a terminal without its server", { type: "terminal" }, []],
    ["a local shell", { type: "local-terminal", serverId: "ignored" }, ["local-terminal"]],
  ])("reads %s", (_name, content, types) => {
    const made = instantiate(JSON.stringify({ kind: "pane", id: "p", content }), ids())!;
    expect(made.tabs.map((t) => t.type)).toEqual(types);
    expect(made.layout).toEqual({ kind: "pane", id: "p", tabId: types.length ? "t1" : null });
  });
});
