// The colour scheme of a terminal tab: its server's, else its folders', else the default; none draws it with
// the app's theme.
import { useAppStore, type AppStore } from "./appStore";
import { schemeFor, type TerminalScheme } from "../lib/terminalSchemes";
import { tabServer } from "./tabServer";

function schemeOf(state: AppStore, workspaceId: string, tabId: string): TerminalScheme | null {
  const { server, chain } = tabServer(workspaceId, tabId, state.servers, state.folders);
  return schemeFor(
    state.preferences.terminalSchemes,
    server?.terminalScheme ?? null,
    chain.map((f) => f.terminalScheme),
  );
}

export const terminalScheme = (workspaceId: string, tabId: string) =>
  schemeOf(useAppStore.getState(), workspaceId, tabId);

// The same, following the store: a scheme chosen or imported, a server edited or moved.
export function useTerminalScheme(workspaceId: string, tabId: string): TerminalScheme | null {
  return useAppStore((state) => schemeOf(state, workspaceId, tabId));
}
