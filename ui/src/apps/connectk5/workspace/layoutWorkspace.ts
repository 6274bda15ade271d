import { panes as panesOf } from "../../../lib/paneLayout";
import { instantiate, type PaneContentType } from "../../../lib/savedLayouts";
import type { SnapshotTab, SnapshotWorkspace } from "../../../store/workspaceSnapshot";
import type { WorkspaceTab } from "../../../store/types";
import { LOCAL_SERVER_ID, terminalTitle } from "../../../store/workspaces";

// A saved layout as a workspace to restore, on its first server that is still saved (or the local machine
// when it has a local shell). Null when the layout is unreadable or names no such server.
export function layoutWorkspace(
  text: string,
  servers: { id: string; name: string }[],
  nextStamp: () => string | number,
): SnapshotWorkspace | null {
  const made = instantiate(text, () => `tab-${nextStamp()}`);
  if (!made) return null;
  const known = new Map(servers.map((s) => [s.id, s]));
  const home = made.tabs.find((t) => t.serverId && known.has(t.serverId))?.serverId;
  if (!home && !made.tabs.some((t) => t.type === "local-terminal")) return null;
  const serverId = home ?? LOCAL_SERVER_ID;
  const tabs: SnapshotTab[] = [];
  for (const t of made.tabs) {
    const other = t.serverId && t.serverId !== serverId ? { serverId: t.serverId, serverName: t.serverName } : {};
    const name = t.serverId ? (known.get(t.serverId)?.name ?? t.serverName ?? "") : "";
    const title = tabTitle(t.type, name, !!other.serverId, tabs);
    tabs.push({ id: t.id, sessionId: "", title, type: t.type, ...other });
  }
  const split = made.layout.kind === "split";
  return {
    id: `workspace-${nextStamp()}`,
    serverId,
    serverName: home ? known.get(home)!.name : "localhost",
    tabs,
    activeTabId: tabs[0]?.id ?? null,
    splitMode: split ? "panes" : "none",
    ...(split ? { panes: { layout: made.layout, focusedPaneId: panesOf(made.layout)[0].id } } : {}),
  };
}

// A pane's tab is titled as if opened by hand; a file manager names its server only when it is not the
// workspace's.
function tabTitle(type: PaneContentType, serverName: string, otherServer: boolean, before: SnapshotTab[]): string {
  if (type === "local-terminal") return `Local Terminal ${before.length + 1}`;
  if (type === "filemanager") return otherServer ? `Files: ${serverName}` : "Files";
  return terminalTitle(serverName, before as WorkspaceTab[]);
}
