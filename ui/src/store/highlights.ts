// The highlighting rules of a terminal tab, from the preferences ("highlightRules"): its server's, its folders',
// or the defaults (a local shell's and a serial line's too).
import { rulesFor, type HighlightRule } from "../lib/highlightRules";
import { useAppStore } from "./appStore";
import { tabServer } from "./tabServer";

export function terminalHighlights(workspaceId: string, tabId: string): HighlightRule[] {
  const { servers, folders, preferences } = useAppStore.getState();
  const { server, chain } = tabServer(workspaceId, tabId, servers, folders);
  return rulesFor(
    preferences.highlightRules,
    server?.id ?? null,
    chain.map((f) => f.id),
  );
}
