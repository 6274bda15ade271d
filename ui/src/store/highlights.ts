// The highlighting rules of a terminal tab, from the preferences ("highlightRules"): its server's, its folders',
// or the defaults (a local shell's and a serial line's too).
import { rulesFor, type HighlightRule } from "../lib/highlightRules";
import { useAppStore } from "./appStore";
import { findWorkspace } from "./workspaces";

export function terminalHighlights(workspaceId: string, tabId: string): HighlightRule[] {
  const { servers, folders, preferences } = useAppStore.getState();
  const workspace = findWorkspace(workspaceId);
  const tab = workspace?.tabs.find((t) => t.id === tabId);
  const server = servers.find((s) => s.id === (tab?.serverId ?? workspace?.serverId));
  const chain: string[] = [];
  for (let id = server?.folderId ?? null; id && !chain.includes(id);) {
    chain.push(id);
    id = folders.find((f) => f.id === id)?.parentId ?? null;
  }
  return rulesFor(preferences.highlightRules, server?.id ?? null, chain);
}
