import type { Folder, Server } from "../lib/contract/records";
import { findWorkspace } from "./workspaces";

// The saved server under a terminal tab (none for a local shell, a serial line or a quick host) and its folders,
// nearest first.
export function tabServer(
  workspaceId: string,
  tabId: string,
  servers: readonly Server[],
  folders: readonly Folder[],
): { server: Server | undefined; chain: Folder[] } {
  const workspace = findWorkspace(workspaceId);
  const tab = workspace?.tabs.find((t) => t.id === tabId);
  const server = servers.find((s) => s.id === (tab?.serverId ?? workspace?.serverId));
  const chain: Folder[] = [];
  for (let id = server?.folderId ?? null; id && !chain.some((f) => f.id === id);) {
    const folder = folders.find((f) => f.id === id);
    if (!folder) break;
    chain.push(folder);
    id = folder.parentId;
  }
  return { server, chain };
}
