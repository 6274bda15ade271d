import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Terminal } from "@xterm/xterm";
import type { FitAddon } from "@xterm/addon-fit";
import { useLatest } from "../../../hooks/useLatest";
import type { SessionEnd } from "./sessionEnd";
import { useAppStore } from "../../../store/appStore";
import { hasSize, mountTerminal, setScreenReader, setTerminalColours, type TerminalPlace } from "./mountTerminal";
import { useTerminalScheme } from "../../../store/terminalSchemes";
import type { TerminalSession } from "./terminalSession";
import { useTerminalSearch } from "./useTerminalSearch";

interface Shown {
  isActive: boolean;
  // On screen: in a pane of the shown workspace.
  shown: boolean;
}

interface Mounted {
  container: RefObject<HTMLDivElement | null>;
  term: RefObject<Terminal | null>;
  session: RefObject<TerminalSession | null>;
  fitAndSend: RefObject<() => void>;
  live: RefObject<{ isActive: boolean; disconnected: boolean }>;
}

// On screen or not (a pane shows it, in the shown workspace): the core keeps a hidden terminal's output.
// Shown again, it is fitted first so the core's replay comes at the new size. Its tab chosen again (or its
// workspace: Ctrl+Tab, a server opened from the search), it is fitted, redrawn and focused once it has its size.
function useShownTerminal({ isActive, shown }: Shown, place: TerminalPlace, m: Mounted) {
  const { sessionId, kind } = place;
  const { session, fitAndSend, live, term, container } = m;
  useEffect(() => {
    if (!session.current) return;
    if (!shown) {
      if (!live.current.disconnected) session.current.setVisible(false);
      return;
    }
    const timer = setTimeout(() => {
      fitAndSend.current();
      session.current?.setVisible(true);
    }, 50);
    return () => clearTimeout(timer);
  }, [shown, sessionId, kind, live, fitAndSend, session]);

  useEffect(() => {
    if (!isActive || !shown) return;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const attempt = (k: number) => {
      const t = term.current;
      if (!t) return;
      if (hasSize(container.current)) {
        fitAndSend.current();
        t.refresh(0, t.rows - 1);
        t.scrollToBottom();
        t.focus();
      } else if (k < 3) {
        timers.push(setTimeout(() => attempt(k + 1), 50 * (k + 2)));
      }
    };
    timers.push(setTimeout(() => attempt(0), 50));
    return () => timers.forEach(clearTimeout);
  }, [isActive, shown, sessionId, kind, fitAndSend, term, container]);
}

// The colours and the screen reader's mode follow the preferences; answers the scheme drawn with.
function useTerminalOptions(term: RefObject<Terminal | null>, { workspaceId, tabId }: TerminalPlace) {
  const theme = useAppStore((state) => state.theme);
  const scheme = useTerminalScheme(workspaceId, tabId);
  useEffect(() => setTerminalColours(term.current, scheme, theme), [scheme, theme, term]);
  const screenReader = useAppStore((s) => s.preferences.terminalScreenReader === true);
  useEffect(() => setScreenReader(term.current, screenReader), [screenReader, term]);
  return scheme;
}

// One terminal on one session: the emulator in `container`, how its session ended, and its search.
export function useTerminal(place: TerminalPlace, view: Shown) {
  const container = useRef<HTMLDivElement>(null);
  const term = useRef<Terminal | null>(null);
  const fit = useRef<FitAddon | null>(null);
  const session = useRef<TerminalSession | null>(null);
  const [disconnected, setDisconnected] = useState(false);
  // How the shell ended, when it ended itself rather than the connection being lost.
  const [exited, setExited] = useState<SessionEnd | null>(null);
  const search = useTerminalSearch(term);
  // The key handler lives as long as the terminal; it reads the current state through these.
  const live = useLatest({ isActive: view.isActive, disconnected });
  const fitAndSend = useLatest(
    useCallback(() => {
      if (!term.current || !hasSize(container.current)) return;
      try {
        fit.current?.fit();
      } catch {
        return;
      }
      session.current?.sendSize();
    }, []),
  );
  const { sessionId, workspaceId, tabId, kind } = place;
  const { attach: attachSearch, setOpen: setSearchOpen } = search;
  useEffect(() => {
    const host = container.current;
    if (!host) return;
    const mounted = mountTerminal(
      host,
      { sessionId, workspaceId, tabId, kind },
      {
        live: () => live.current,
        fitAndSend: () => fitAndSend.current(),
        attachSearch,
        openSearch: () => setSearchOpen(true),
        onEnd: (exit) => (setExited(exit), setDisconnected(true), setSearchOpen(false)),
      },
    );
    term.current = mounted.term;
    fit.current = mounted.fit;
    session.current = mounted.session;
    setDisconnected(false);
    setExited(null);
    return () => {
      mounted.dispose();
      session.current = null;
      term.current = null;
      fit.current = null;
    };
  }, [sessionId, kind, live, fitAndSend, workspaceId, tabId, attachSearch, setSearchOpen]);
  useShownTerminal(view, place, { container, term, session, fitAndSend, live });
  const scheme = useTerminalOptions(term, place);
  return { container, term, disconnected, setDisconnected, exited, search, scheme };
}
