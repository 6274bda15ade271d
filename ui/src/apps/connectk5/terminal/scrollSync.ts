// xterm.js 6.0 brings its scroll bar up to date on every line that scrolls, at once, while it parses: 10,000
// lines written into a terminal on screen took two to four times as long as into one off screen, and every
// update leaves garbage behind. Here the updates asked for while a piece of output is parsed are made once,
// when it is parsed (a microtask: before anything is drawn or any input is handled, so the scroll bar is never
// seen out of date). The viewport is xterm.js's own, not its public API: the version is pinned, and without
// it the terminal goes on as xterm.js made it.
import type { ITerminalAddon, Terminal } from "@xterm/xterm";

interface Viewport {
  _sync?: (...args: unknown[]) => void;
}

// Loaded once the terminal is open (the viewport comes with its element).
export function scrollBarOncePerTask(): ITerminalAddon {
  let undo = () => {};
  return {
    activate(term) {
      undo = deferViewportSync(term);
    },
    dispose() {
      undo();
    },
  };
}

function deferViewportSync(term: Terminal): () => void {
  const viewport = (term as unknown as { _core?: { _viewport?: Viewport } })._core?._viewport;
  const sync = viewport?._sync;
  if (!viewport || typeof sync !== "function") return () => {};
  let queued = false;
  let undone = false;
  viewport._sync = (...args: unknown[]) => {
    // With an argument it is xterm.js's own sync of the next frame, made once already.
    if (args.length > 0) return sync.apply(viewport, args);
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      if (!undone) sync.call(viewport);
    });
  };
  return () => {
    undone = true;
    viewport._sync = sync;
  };
}
