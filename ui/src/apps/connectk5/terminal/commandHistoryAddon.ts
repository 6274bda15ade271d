// The command history in a terminal of a saved server, as an xterm.js add-on. At Enter the line the terminal
// shows after the prompt is kept (while the history is on): with echo off (a password) it shows nothing, so
// nothing is kept. As the user types, the rest of the newest kept command that starts so shows greyed after
// the cursor; the Right arrow takes it, any other key lets it go. Nothing is sent without a key.
import type { IDecoration, IDisposable, IMarker, ITerminalAddon, Terminal } from "@xterm/xterm";
import { serverOfTab } from "../../../store/panes";
import { historyOf, keepCommand } from "../../../store/commandHistory";
import { findWorkspace } from "../../../store/workspaces";
import { lineToKeep, promptBeforeCursor, shownAfterPrompt, suggestionFor, typedAtEnd } from "./commandLine";

const BRACKETED_PASTE = "\x1b[200~";

// Text and Backspace are typing; keys that send control characters or escape sequences are not.
const isTyping = (data: string) => [...data].every((c) => c.charCodeAt(0) >= 0x20);

function drawGhost(el: HTMLElement, text: string, term: Terminal): void {
  el.classList.add("k5-suggestion");
  el.textContent = text;
  Object.assign(el.style, {
    fontFamily: term.options.fontFamily ?? "monospace",
    fontSize: `${term.options.fontSize ?? 14}px`,
    lineHeight: el.style.height,
    whiteSpace: "pre",
    overflow: "hidden",
    pointerEvents: "none",
    opacity: "0.45",
    color: term.options.theme?.foreground ?? "inherit",
  });
}

export class CommandHistoryAddon implements ITerminalAddon {
  private term: Terminal | null = null;
  private listeners: IDisposable[] = [];
  // What the line showed before the cursor as the user began typing it; null until then.
  private prompt: string | null = null;
  // The line of an Enter whose line feed has not come yet.
  private pending: { marker: IMarker; prompt: string; line: string } | null = null;
  // Typing asks for a suggestion once its echo comes; any other key lets it go.
  private armed = false;
  private ghost: { decoration: IDecoration; marker: IMarker; rest: string } | null = null;

  constructor(private readonly serverId: string) {}

  activate(term: Terminal): void {
    this.term = term;
    this.listeners = [
      // Keys with escape sequences come through onKey, as the terminal's own answers to the program do not.
      term.onData((data) => (!data.startsWith("\x1b") || data.startsWith(BRACKETED_PASTE) ? this.typed(data) : null)),
      term.onKey(({ key }) => (key.startsWith("\x1b") ? this.typed(key) : null)),
      term.onLineFeed(() => this.lineFed()),
      term.onWriteParsed(() => this.suggest()),
    ];
    historyOf(this.serverId);
  }

  dispose(): void {
    this.listeners.forEach((l) => l.dispose());
    this.hide();
    this.pending?.marker.dispose();
    this.pending = null;
    this.term = null;
  }

  // A suggestion shows: the Right arrow takes it.
  get suggesting(): boolean {
    return this.ghost !== null;
  }

  // Types the suggestion's rest; false when there is none any more (the key then goes to the shell).
  accept(): boolean {
    const rest = this.ghost ? this.currentSuggestion() : null;
    this.hide();
    if (!rest || !this.term) return false;
    this.term.input(rest);
    return true;
  }

  private typed(data: string): void {
    const buffer = this.term?.buffer.active;
    this.hide();
    if (!buffer) return;
    // Enter sends CR; a line feed ends the line as well.
    if (data === "\r" || data === "\n") return this.entered();
    if (data === "\x03" || data === "\x04") {
      this.prompt = null;
      this.armed = false;
      return;
    }
    if (this.prompt === null && buffer.type === "normal") this.prompt = promptBeforeCursor(buffer);
    this.armed = isTyping(data);
  }

  private entered(): void {
    const term = this.term;
    const prompt = this.prompt;
    this.pending?.marker.dispose();
    this.pending = null;
    this.prompt = null;
    this.armed = false;
    const buffer = term?.buffer.active;
    if (!term || !buffer || prompt === null || buffer.type !== "normal") return;
    const line = lineToKeep(shownAfterPrompt(buffer, buffer.baseY + buffer.cursorY, prompt));
    const marker = line === null ? undefined : term.registerMarker(0);
    if (line !== null && marker) this.pending = { marker, prompt, line };
  }

  // The Enter's line feed came. The line is kept if it still shows what it showed at Enter: echo that came
  // only after the Enter, or output after a prompt that did not echo, is not taken for what was typed.
  private lineFed(): void {
    const pending = this.pending;
    const buffer = this.term?.buffer.active;
    if (!pending || !buffer) return;
    this.pending = null;
    const { marker, prompt, line } = pending;
    if (
      !marker.isDisposed &&
      buffer.type === "normal" &&
      lineToKeep(shownAfterPrompt(buffer, marker.line, prompt)) === line
    )
      keepCommand(this.serverId, line);
    marker.dispose();
  }

  private currentSuggestion(): string | null {
    const buffer = this.term?.buffer.active;
    if (!buffer || buffer.type !== "normal" || this.prompt === null) return null;
    return suggestionFor(historyOf(this.serverId), typedAtEnd(buffer, this.prompt));
  }

  private suggest(): void {
    if (!this.armed) return;
    const rest = this.currentSuggestion();
    if (rest === this.ghost?.rest) return;
    this.hide();
    if (rest) this.show(rest);
  }

  private show(rest: string): void {
    const term = this.term;
    if (!term) return;
    const x = term.buffer.active.cursorX;
    const width = Math.min(rest.length, term.cols - x);
    const marker = term.registerMarker(0);
    const decoration = width > 0 && marker ? term.registerDecoration({ marker, x, width, layer: "top" }) : undefined;
    if (!marker || !decoration) return marker?.dispose();
    decoration.onRender((el) => drawGhost(el, rest.slice(0, width), term));
    this.ghost = { decoration, marker, rest };
  }

  private hide(): void {
    this.ghost?.decoration.dispose();
    this.ghost?.marker.dispose();
    this.ghost = null;
  }
}

// The add-on for a terminal tab on a saved server; none for a local shell or a line without a server.
export function commandHistoryFor(workspaceId: string, tabId: string): CommandHistoryAddon | null {
  const workspace = findWorkspace(workspaceId);
  const serverId =
    workspace &&
    serverOfTab(
      workspace,
      workspace.tabs.find((t) => t.id === tabId),
    );
  return serverId ? new CommandHistoryAddon(serverId) : null;
}
