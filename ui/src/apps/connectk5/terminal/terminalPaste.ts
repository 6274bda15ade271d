import type { Terminal } from "@xterm/xterm";
import { shell } from "../../../lib/bridge";
import { useAppStore } from "../../../store/appStore";
import { pasteQuestion } from "./pasteQuestion";
import { primarySelection } from "./primarySelection";
import { pasteInto, pasteTargets } from "./terminalInputs";

// A paste goes out once the user has answered what it asks (a multi-line broadcast, a labelled server).
export async function confirmPaste(workspaceId: string, tabId: string, text: string): Promise<boolean> {
  const { folders, preferences } = useAppStore.getState();
  const ask = pasteQuestion(text, pasteTargets(workspaceId, tabId), folders, preferences.confirmLabelledPaste === true);
  if (!ask) return true;
  return shell.dialog.confirm(ask.message, { title: ask.title, kind: "warning" }).catch(() => false);
}

export function askAndPaste(workspaceId: string, tabId: string, text: string): Promise<void> {
  return confirmPaste(workspaceId, tabId, text).then((go) => void (go && pasteInto(workspaceId, tabId, text)));
}

// The clipboard's text, pasted with the questions (Ctrl+Shift+V).
export function pasteClipboard(workspaceId: string, tabId: string): void {
  shell.clipboard
    .readText()
    .then((text) => {
      if (text) void askAndPaste(workspaceId, tabId, text);
    })
    .catch(() => {});
}

// Every paste into the terminal's host (the browser's, the primary selection's) asks first; gives the undo.
export function guardPastes(term: Terminal, host: HTMLElement, workspaceId: string, tabId: string): () => void {
  const paste = (text: string) => void askAndPaste(workspaceId, tabId, text);
  const onPaste = (event: ClipboardEvent) => {
    const text = event.clipboardData?.getData("text/plain") ?? "";
    if (!text) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    paste(text);
  };
  host.addEventListener("paste", onPaste, true);
  const primary = primarySelection(term, host, paste);
  return () => {
    host.removeEventListener("paste", onPaste, true);
    primary.dispose();
  };
}
