import { useCallback, useRef, useState, type RefObject } from "react";
import { SearchAddon } from "@xterm/addon-search";
import type { Terminal } from "@xterm/xterm";

// The terminal's search: its add-on, loaded with each new terminal, and whether its bar is open.
export function useTerminalSearch(term: RefObject<Pick<Terminal, "focus"> | null>) {
  const [open, setOpen] = useState(false);
  const addon = useRef<SearchAddon | null>(null);
  const search = useCallback(() => addon.current, []);
  // A new terminal starts with the bar closed; the undo lets the add-on go with it.
  const attach = useCallback((target: Pick<Terminal, "loadAddon">) => {
    const loaded = new SearchAddon();
    target.loadAddon(loaded);
    addon.current = loaded;
    setOpen(false);
    return () => {
      addon.current = null;
    };
  }, []);
  const close = () => {
    addon.current?.clearDecorations();
    setOpen(false);
    term.current?.focus();
  };
  return { open, setOpen, search, attach, close };
}
