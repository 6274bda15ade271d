import { snippetText } from "../../../lib/snippets";
import { useAppStore } from "../../../store/appStore";
import { findWorkspace } from "../../../store/workspaces";
import { sendTyped } from "../terminal/terminalInputs";

// The active workspace's current terminal, where palette text goes (with the rest of a broadcast group).
function currentTerminal(): { workspaceId: string; tabId: string } | null {
  const state = useAppStore.getState();
  const ws = findWorkspace(state.activeWorkspaceId);
  const tab = ws?.tabs.find((t) => t.id === ws.activeTabId);
  if (!ws || !tab || (tab.type !== "terminal" && tab.type !== "local-terminal")) return null;
  return { workspaceId: ws.id, tabId: tab.id };
}

// Types a snippet or command (its placeholders filled) into the current terminal; without one, says so.
export function sendText(body: string, values: Record<string, string>, runAtOnce: boolean): void {
  const target = currentTerminal();
  if (!target) {
    useAppStore.getState().addToast("warning", "Open a terminal to send text to it");
    return;
  }
  sendTyped(target.workspaceId, target.tabId, snippetText(body, values, runAtOnce));
}
