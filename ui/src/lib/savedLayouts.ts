import { layoutFromSnapshot, layoutSummary, panes, type PaneLayout } from "./paneLayout";

// A saved layout: a workspace's pane tree with what each pane showed (a terminal or file manager of a server,
// or a local shell), kept by name in the profile and opened again as a new workspace. The tree is stored as
// text the core keeps encrypted; it is read back as far as it is sound.

export type PaneContentType = "terminal" | "local-terminal" | "filemanager";

export interface PaneContent {
  type: PaneContentType;
  // Terminals and file managers: the server they are on.
  serverId?: string;
  serverName?: string;
}

export type LayoutTemplate =
  | { kind: "pane"; id: string; content: PaneContent | null }
  | {
      kind: "split";
      id: string;
      direction: "row" | "column";
      ratio: number;
      first: LayoutTemplate;
      second: LayoutTemplate;
    };

export interface TabLike {
  id: string;
  type: string;
  serverId?: string;
  serverName?: string;
}

// What a pane showing `tab` opens again; tabs that cannot be reopened by themselves (editors, insights,
// tools) leave the pane empty.
export function contentOf(
  tab: TabLike | undefined,
  home: { serverId: string; serverName: string },
): PaneContent | null {
  if (!tab) return null;
  if (tab.type === "local-terminal") return { type: "local-terminal" };
  if (tab.type !== "terminal" && tab.type !== "filemanager") return null;
  const serverId = tab.serverId ?? home.serverId;
  if (serverId === "local") return null;
  return { type: tab.type, serverId, serverName: tab.serverId ? (tab.serverName ?? "") : home.serverName };
}

export function templateOf(
  layout: PaneLayout,
  contentOfTab: (tabId: string | null) => PaneContent | null,
): LayoutTemplate {
  if (layout.kind === "pane") return { kind: "pane", id: layout.id, content: contentOfTab(layout.tabId) };
  const { id, direction, ratio } = layout;
  return {
    kind: "split",
    id,
    direction,
    ratio,
    first: templateOf(layout.first, contentOfTab),
    second: templateOf(layout.second, contentOfTab),
  };
}

export function templateContents(template: LayoutTemplate): PaneContent[] {
  if (template.kind === "pane") return template.content ? [template.content] : [];
  return [...templateContents(template.first), ...templateContents(template.second)];
}

// The name offered when saving: "4 panes on web1, web2".
export function suggestedName(template: LayoutTemplate): string {
  const count = countPanes(template);
  return layoutSummary(
    count,
    templateContents(template).flatMap((c) =>
      c.serverName ? [c.serverName] : c.type === "local-terminal" ? ["local"] : [],
    ),
  );
}

function countPanes(template: LayoutTemplate): number {
  return template.kind === "pane" ? 1 : countPanes(template.first) + countPanes(template.second);
}

const TYPES: PaneContentType[] = ["terminal", "local-terminal", "filemanager"];

function readContent(value: unknown): PaneContent | null {
  if (!value || typeof value !== "object") return null;
  const c = value as Record<string, unknown>;
  if (!TYPES.includes(c.type as PaneContentType)) return null;
  if (c.type === "local-terminal") return { type: "local-terminal" };
  if (typeof c.serverId !== "string" || !c.serverId) return null;
  return { type: c.type as PaneContentType, serverId: c.serverId, serverName: String(c.serverName ?? "") };
}

// A new workspace's tabs and panes from a saved layout: each pane with content gets a tab id from `newId`.
// Null for text that is no layout (malformed, too deep, pane ids twice).
export function instantiate(
  text: string,
  newId: () => string,
): { layout: PaneLayout; tabs: (PaneContent & { id: string })[] } | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const tabs: (PaneContent & { id: string })[] = [];
  const withTabs = (node: unknown, depth: number): unknown => {
    if (!node || typeof node !== "object" || depth > 64) return node;
    const n = node as Record<string, unknown>;
    if (n.kind === "split") return { ...n, first: withTabs(n.first, depth + 1), second: withTabs(n.second, depth + 1) };
    const content = readContent(n.content);
    if (!content) return { ...n, tabId: null };
    const id = newId();
    tabs.push({ ...content, id });
    return { ...n, tabId: id };
  };
  const layout = layoutFromSnapshot(withTabs(parsed, 0), new Set(tabs.map((t) => t.id)));
  if (!layout) return null;
  const shown = new Set(panes(layout).map((p) => p.tabId));
  return { layout, tabs: tabs.filter((t) => shown.has(t.id)) };
}
