import { useAppStore } from "../../../store/appStore";
import { inputTargets, serverOfTab } from "../../../store/panes";
import type { PasteTarget } from "./pasteQuestion";

// The open terminals' input queues by tab, so typed keys, pastes and snippets can reach several in order.
interface TerminalInput {
  send: (data: string) => void;
  // Through the emulator, so a shell in bracketed-paste mode gets the text marked as pasted.
  paste: (text: string) => void;
}

const inputs = new Map<string, TerminalInput>();
// Tabs whose terminal runs a ZMODEM transfer: its channel carries the protocol, so broadcast input skips them.
const transferring = new Set<string>();

export function markTransferring(tabId: string, on: boolean): void {
  if (on) transferring.add(tabId);
  else transferring.delete(tabId);
}

const targets = (workspaceId: string, tabId: string) =>
  inputTargets(workspaceId, tabId).filter((tab) => !transferring.has(tab.id));

export function registerTerminalInput(tabId: string, input: TerminalInput): () => void {
  inputs.set(tabId, input);
  return () => {
    if (inputs.get(tabId) === input) inputs.delete(tabId);
  };
}

// Data typed into one terminal: to it alone, or to the whole broadcast group it belongs to.
export function sendTyped(workspaceId: string, tabId: string, data: string): void {
  for (const tab of targets(workspaceId, tabId)) inputs.get(tab.id)?.send(data);
}

export function pasteInto(workspaceId: string, tabId: string, text: string): void {
  for (const tab of targets(workspaceId, tabId)) inputs.get(tab.id)?.paste(text);
}

// The terminals a paste into this one reaches, each with the saved server it is on.
export function pasteTargets(workspaceId: string, tabId: string): PasteTarget[] {
  const { workspaces, servers } = useAppStore.getState();
  const ws = workspaces.find((w) => w.id === workspaceId);
  return inputTargets(workspaceId, tabId).map((tab) => {
    const id = ws && serverOfTab(ws, tab);
    const server = servers.find((s) => s.id === id);
    return { name: server?.name ?? tab.serverName ?? tab.title, server };
  });
}
