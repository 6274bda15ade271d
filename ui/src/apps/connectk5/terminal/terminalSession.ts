// A terminal's session as an xterm.js add-on: the one place where a session's output, its end and its folder
// meet the emulator, and where typed (or otherwise sent) text leaves for the session. The view loads one with
// `term.loadAddon` and keeps only the view; an SSH shell and a local shell differ only in their `SessionLink`.
import type { ITerminalAddon, Terminal } from "@xterm/xterm";
import { localShells } from "../../../lib/api/local";
import { ssh } from "../../../lib/api/remote";
import type { SessionEnd } from "./sessionEnd";
import { folderFromOsc7, folderFromTitle } from "../../../store/workspaceSnapshot";
import { createInputQueue } from "./terminalOutput";
import { pageWriteScheduler, type WriteLane, type WriteScheduler } from "./writeScheduler";

export interface SessionHooks {
  // The emulator has parsed this much of the output so far.
  onParsed?: (total: number) => void;
  // The folder the shell says (or is found) to be in.
  onFolder?: (folder: string | null) => void;
  // The session is over: with the exit (or the reason) when it ended itself, null when the connection was lost.
  onEnd?: (exit: SessionEnd | null) => void;
  // Takes what the user typed instead of the session, which then gets only what `input` hands it (a
  // broadcast group routes typed keys to each of its terminals this way).
  onTyped?: (data: string) => void;
}

export interface TerminalSession extends ITerminalAddon {
  readonly sessionId: string;
  // Text for the session, queued behind what was typed before it.
  input(data: string): void;
  // Tells the session the terminal's size now.
  sendSize(): void;
  // Whether the terminal is on screen. A hidden one's output stays in the core and this terminal's buffer is let
  // go; shown again, the core sends a replay of its state ahead of the live output.
  setVisible(visible: boolean): void;
}

// What differs between kinds of session.
export interface SessionLink {
  send(data: string): Promise<unknown>;
  resize(cols: number, rows: number): Promise<unknown>;
  visible(visible: boolean): Promise<unknown>;
  // Routes the session's output (and its end, and its folder) to the terminal; answers what undoes that.
  attach(term: Terminal, writer: WriteLane, hooks: SessionHooks): (() => void)[];
}

export function createTerminalSession(
  sessionId: string,
  link: SessionLink,
  hooks: SessionHooks = {},
  scheduler: WriteScheduler = pageWriteScheduler(),
): TerminalSession {
  let term: Terminal | null = null;
  let send: ((data: string) => void) | null = null;
  let undo: (() => void)[] = [];
  let shown = true;
  return {
    sessionId,
    activate(terminal) {
      term = terminal;
      const writer = scheduler.lane(terminal, hooks.onParsed);
      const queue = createInputQueue((data) => link.send(data));
      // Whatever the session is sent, typed or not, makes its answer urgent.
      send = (data) => {
        writer.inputSent();
        queue(data);
      };
      const typed = terminal.onData(hooks.onTyped ?? send);
      undo = [...link.attach(terminal, writer, hooks), () => typed.dispose(), () => writer.dispose()];
    },
    input(data) {
      send?.(data);
    },
    sendSize() {
      if (!term || term.cols <= 0 || term.rows <= 0) return;
      link.resize(term.cols, term.rows).catch(() => {});
    },
    setVisible(visible) {
      if (visible === shown) return;
      shown = visible;
      link.visible(visible).then(
        () => {
          if (!shown) term?.reset();
        },
        () => {},
      );
    },
    dispose() {
      const steps = undo;
      undo = [];
      send = null;
      term = null;
      steps.forEach((step) => step());
    },
  };
}

const encoder = new TextEncoder();

// An SSH shell takes UTF-8 bytes, says its folder (OSC 7, or its window title) and ends with a status event,
// the exit first when the shell ended itself.
export function sshLink(sessionId: string): SessionLink {
  return {
    send: (data) => ssh.sendInput(sessionId, Array.from(encoder.encode(data))),
    resize: (cols, rows) => ssh.resize(sessionId, cols, rows),
    visible: (visible) => ssh.setVisible(sessionId, visible),
    attach(term, writer, hooks) {
      const folder = hooks.onFolder ?? (() => {});
      const title = term.onTitleChange((text) => folder(folderFromTitle(text)));
      const osc7 = term.parser.registerOscHandler(7, (data) => (folder(folderFromOsc7(data)), true));
      // Listened to first, so its held event is handed over first.
      let ending: SessionEnd | null = null;
      const unlisten = [
        ssh.onOutput(sessionId, (bytes) => writer.push(bytes)),
        ssh.onExit(sessionId, (exit) => {
          ending = exit;
        }),
        ssh.onStatus(sessionId, (status) => {
          if (status !== "disconnected") return;
          // Behind the output still waiting for the emulator.
          void writer.push(ending ? "\r\n\x1b[2m[SESSION ENDED]\x1b[0m\r\n" : "\r\n\x1b[31m[DISCONNECTED]\x1b[0m\r\n");
          hooks.onEnd?.(ending);
        }),
      ];
      return [...unlisten, () => title.dispose(), () => osc7.dispose()];
    },
  };
}

// A local shell takes text and is asked for its folder once its output settles.
export function localLink(sessionId: string): SessionLink {
  return {
    send: (data) => localShells.input(sessionId, data),
    resize: (cols, rows) => localShells.resize(sessionId, cols, rows),
    visible: (visible) => localShells.setVisible(sessionId, visible),
    attach(_term, writer, hooks) {
      let askFolder: ReturnType<typeof setTimeout> | undefined;
      const unlisten = localShells.onOutput(sessionId, (text) => {
        writer.push(typeof text === "string" ? text : "");
        const folder = hooks.onFolder;
        if (!folder) return;
        clearTimeout(askFolder);
        askFolder = setTimeout(() => localShells.directory(sessionId).then(folder, () => {}), 300);
      });
      return [unlisten, () => clearTimeout(askFolder)];
    },
  };
}

export const sshSession = (sessionId: string, hooks?: SessionHooks) =>
  createTerminalSession(sessionId, sshLink(sessionId), hooks);

export const localSession = (sessionId: string, hooks?: SessionHooks) =>
  createTerminalSession(sessionId, localLink(sessionId), hooks);
