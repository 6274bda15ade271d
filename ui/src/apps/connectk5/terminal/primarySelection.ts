// Linux's primary selection in a terminal, as in the desktop's own terminals: text selected with the mouse
// becomes the primary selection, and the middle button pastes it (through the same questions as any paste).
// xterm.js leaves both to the engine, which does not paste here: xterm.js takes the mouse press the engine
// would paste on.
import type { IDisposable, Terminal } from "@xterm/xterm";
import { shell } from "../../../lib/bridge";

export function primarySelection(term: Terminal, host: HTMLElement, paste: (text: string) => void): IDisposable {
  const onMouseDown = (event: MouseEvent) => {
    // On the press, as the desktop's own widgets paste; an application that reads the mouse gets the middle
    // button unless Shift is held.
    if (event.button !== 1 || (term.modes.mouseTrackingMode !== "none" && !event.shiftKey)) return;
    event.preventDefault();
    shell.clipboard
      .readPrimary()
      .then((text) => text && paste(text))
      .catch(() => {});
  };
  const onMouseUp = (event: MouseEvent) => {
    if (event.button !== 0) return;
    // Once xterm.js has taken the whole gesture (a drag, a double or triple click).
    setTimeout(() => {
      const text = term.getSelection();
      if (text) shell.clipboard.writePrimary(text).catch(() => {});
    });
  };
  host.addEventListener("mousedown", onMouseDown, true);
  host.addEventListener("mouseup", onMouseUp, true);
  return {
    dispose() {
      host.removeEventListener("mousedown", onMouseDown, true);
      host.removeEventListener("mouseup", onMouseUp, true);
    },
  };
}
