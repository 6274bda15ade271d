import { useCallback, useEffect, useRef, useState } from "react";
import { Terminal } from "@xterm/xterm";
import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon } from "@xterm/addon-search";
import { WebLinksAddon } from "@xterm/addon-web-links";
import "@xterm/xterm/css/xterm.css";
import { LogOut, RefreshCw, Search, WifiOff } from "lucide-react";
import { useLatest } from "../../../hooks/useLatest";
import { endSession, type SessionKind } from "../../../lib/sessionKind";
import { tools } from "../../../lib/api/tools";
import { errorText } from "../../../lib/errors";
import { hasShortcutModifier } from "../../../lib/platform";
import { isWebAddress, reconnectFailure } from "./terminalLinks";
import { sessionEndText, type SessionEnd } from "./sessionEnd";
import type { SessionHooks, TerminalSession } from "./terminalSession";
import { terminalSessionFor } from "./consoleLink";
import { useAppStore } from "../../../store/appStore";
import { findWorkspace, workspaceStore } from "../../../store/workspaces";
import { primaryButton } from "../../../components/ui";
import { TERMINAL_PALETTES, switchedTheme } from "./palettes";
import { TerminalContextMenu } from "./TerminalContextMenu";
import { TerminalSearchBar } from "./TerminalSearchBar";
import { pasteInto, pasteTargets, registerTerminalInput, sendTyped } from "./terminalInputs";
import { pasteQuestion } from "./pasteQuestion";
import { primarySelection } from "./primarySelection";
import { shell } from "../../../lib/bridge";
import { connectTerminal } from "../../../store/terminalConnect";
import { connectWorkspace } from "../../../store/openers";
import { bringBackWith } from "../../../store/reconnect";
import { countdownText } from "./autoReconnect";
import { useAutoReconnect } from "./useAutoReconnect";
import { scrollBarOncePerTask } from "./scrollSync";
import { HighlightAddon } from "./highlightAddon";
import { terminalHighlights } from "../../../store/highlights";

interface TerminalViewProps {
  sessionId: string;
  workspaceId: string;
  tabId: string;
  isLocal?: boolean;
  // A remote terminal's kind of session (SSH unless said otherwise).
  kind?: SessionKind;
  isActive?: boolean;
  // On screen: in a pane of the shown workspace.
  shown?: boolean;
}

// Web addresses go to the desktop's browser through the core; nothing else is opened, and no window is made.
function openWebAddress(uri: string): void {
  if (isWebAddress(uri)) tools.openUrl(uri).catch(() => {});
}

// A paste goes out once the user has answered what it asks (a multi-line broadcast, a labelled server).
async function confirmPaste(workspaceId: string, tabId: string, text: string): Promise<boolean> {
  const { folders, preferences } = useAppStore.getState();
  const ask = pasteQuestion(text, pasteTargets(workspaceId, tabId), folders, preferences.confirmLabelledPaste === true);
  if (!ask) return true;
  return shell.dialog.confirm(ask.message, { title: ask.title, kind: "warning" }).catch(() => false);
}

function askAndPaste(workspaceId: string, tabId: string, text: string): void {
  void confirmPaste(workspaceId, tabId, text).then((go) => go && pasteInto(workspaceId, tabId, text));
}

const hasSize = (el: HTMLElement | null) => !!el && el.clientWidth > 0 && el.clientHeight > 0;

// One interactive terminal on one session: an SSH shell or a local shell.
export function TerminalView({
  sessionId,
  workspaceId,
  tabId,
  isLocal = false,
  kind = "ssh",
  isActive = true,
  shown = true,
}: TerminalViewProps) {
  const theme = useAppStore((state) => state.theme);
  const container = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);
  const fitRef = useRef<FitAddon | null>(null);
  const searchRef = useRef<SearchAddon | null>(null);
  const sessionRef = useRef<TerminalSession | null>(null);
  const [disconnected, setDisconnected] = useState(false);
  // How the shell ended, when it ended itself rather than the connection being lost.
  const [exited, setExited] = useState<SessionEnd | null>(null);
  const sessionKind: SessionKind = isLocal ? "local" : kind;
  const [reconnecting, setReconnecting] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number; selection: string } | null>(null);
  // The key handler lives as long as the terminal; it reads the current state through these.
  const live = useLatest({ isActive, disconnected });

  const fitAndSend = useCallback(() => {
    const term = termRef.current;
    if (!term || !hasSize(container.current)) return;
    try {
      fitRef.current?.fit();
    } catch {
      return;
    }
    sessionRef.current?.sendSize();
  }, []);

  const fitAndSendRef = useLatest(fitAndSend);
  const searchAddon = useCallback(() => searchRef.current, []);

  // The terminal and everything bound to its session.
  useEffect(() => {
    const host = container.current;
    if (!host) return;
    const palette = TERMINAL_PALETTES[useAppStore.getState().theme];
    const term = new Terminal({
      cursorBlink: true,
      fontSize: 14,
      fontFamily: '"Geist Mono Variable", "Geist Mono", monospace',
      fontWeight: "normal",
      fontWeightBold: "bold",
      lineHeight: 1,
      letterSpacing: 0,
      allowTransparency: false,
      disableStdin: false,
      convertEol: true,
      allowProposedApi: true,
      // A terminal keeps at most this many lines, as many as the core keeps for it while it is hidden.
      scrollback: 10000,
      theme: palette,
      screenReaderMode: useAppStore.getState().preferences.terminalScreenReader === true,
      // Hyperlinks the output declares (OSC 8) follow the same rule as the detected ones.
      linkHandler: { activate: (_event, text) => openWebAddress(text) },
    });
    const fit = new FitAddon();
    const search = new SearchAddon();
    term.loadAddon(fit);
    term.loadAddon(search);
    term.loadAddon(new WebLinksAddon((_event, uri) => openWebAddress(uri)));
    term.open(host);
    term.loadAddon(scrollBarOncePerTask());
    term.loadAddon(new HighlightAddon(terminalHighlights(workspaceId, tabId)));
    termRef.current = term;
    fitRef.current = fit;
    searchRef.current = search;
    setDisconnected(false);
    setExited(null);
    setReconnecting(false);
    setSearchOpen(false);
    // Tests and the benchmark read the emulator through its container; only an automated session sees it.
    if (navigator.webdriver) Object.defineProperty(host, "k5Terminal", { value: term, configurable: true });

    term.attachCustomKeyEventHandler((event) => {
      // Ctrl+Tab belongs to the page (workspace switching).
      if (event.key === "Tab" && (event.ctrlKey || event.metaKey)) return false;
      if (event.type === "keydown" && hasShortcutModifier(event) && !event.altKey && event.key.toLowerCase() === "f") {
        if (live.current.isActive && !live.current.disconnected) {
          event.preventDefault();
          setSearchOpen(true);
          return false;
        }
      }
      // Ctrl+Shift+V pastes the clipboard itself, so the paste takes the same questions as the menu's.
      if (event.ctrlKey && event.shiftKey && !event.altKey && event.key.toLowerCase() === "v") {
        event.preventDefault();
        if (event.type === "keydown" && !live.current.disconnected) {
          shell.clipboard
            .readText()
            .then((text) => text && askAndPaste(workspaceId, tabId, text))
            .catch(() => {});
        }
        return false;
      }
      return true;
    });

    // The shell's folder is kept on the tab, so a restore starts the shell there again.
    const remember = (folder: string | null) => {
      const tab = findWorkspace(workspaceId)?.tabs.find((t) => t.id === tabId);
      if (folder && tab && tab.cwd !== folder) workspaceStore.updateTab(workspaceId, tabId, { cwd: folder });
    };
    // Typed keys go to the broadcast group when there is one; a paste handed over by the group goes here only.
    let fromGroup = false;
    const hooks: SessionHooks = {
      onTyped: (data) => (fromGroup ? session.input(data) : sendTyped(workspaceId, tabId, data)),
      onParsed: (total) => {
        host.dataset.parsed = String(total);
      },
      onFolder: remember,
      onEnd: (exit) => {
        setExited(exit);
        setDisconnected(true);
        setSearchOpen(false);
      },
    };
    const session = terminalSessionFor(sessionKind, sessionId, hooks);
    term.loadAddon(session);
    sessionRef.current = session;
    const unregister = registerTerminalInput(tabId, {
      send: (data) => session.input(data),
      paste: (text) => {
        fromGroup = true;
        try {
          term.paste(text);
        } finally {
          fromGroup = false;
        }
      },
    });
    // A paste may ask first: a multi-line one into several terminals, one into a labelled server.
    const onPaste = (event: ClipboardEvent) => {
      const text = event.clipboardData?.getData("text/plain") ?? "";
      if (!text) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      askAndPaste(workspaceId, tabId, text);
    };
    host.addEventListener("paste", onPaste, true);
    const primary = primarySelection(term, host, (text) => askAndPaste(workspaceId, tabId, text));

    // A hidden tab has no size yet: give it a little longer, then send whatever size it has.
    const timers: ReturnType<typeof setTimeout>[] = [];
    const initialFit = () => {
      try {
        if (hasSize(host)) fit.fit();
        session.sendSize();
        term.focus();
      } catch {
        // a terminal disposed meanwhile
      }
    };
    timers.push(setTimeout(() => (hasSize(host) ? initialFit() : timers.push(setTimeout(initialFit, 100))), 50));

    let debounce: ReturnType<typeof setTimeout> | undefined;
    const observer = new ResizeObserver(() => {
      clearTimeout(debounce);
      debounce = setTimeout(() => fitAndSendRef.current(), 100);
    });
    observer.observe(host);
    const onWindowResize = () => fitAndSendRef.current();
    window.addEventListener("resize", onWindowResize);

    return () => {
      timers.forEach(clearTimeout);
      clearTimeout(debounce);
      observer.disconnect();
      window.removeEventListener("resize", onWindowResize);
      unregister();
      host.removeEventListener("paste", onPaste, true);
      primary.dispose();
      session.dispose();
      sessionRef.current = null;
      termRef.current = null;
      fitRef.current = null;
      searchRef.current = null;
      term.dispose();
      delete host.dataset.parsed;
    };
  }, [sessionId, sessionKind, live, fitAndSendRef, workspaceId, tabId]);

  // On screen or not (a pane shows it, in the shown workspace): the core keeps a hidden terminal's output.
  // Shown again, it is fitted first so the core's replay comes at the new size.
  useEffect(() => {
    const session = sessionRef.current;
    if (!session) return;
    if (!shown) {
      if (!live.current.disconnected) session.setVisible(false);
      return;
    }
    const timer = setTimeout(() => {
      fitAndSendRef.current();
      sessionRef.current?.setVisible(true);
    }, 50);
    return () => clearTimeout(timer);
  }, [shown, sessionId, isLocal, live, fitAndSendRef]);

  // Shown again (its tab chosen, or its workspace: Ctrl+Tab, a server opened from the search): fit, redraw and
  // focus once the container has its size.
  useEffect(() => {
    if (!isActive || !shown) return;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const attempt = (k: number) => {
      const term = termRef.current;
      if (!term) return;
      if (hasSize(container.current)) {
        fitAndSendRef.current();
        term.refresh(0, term.rows - 1);
        term.scrollToBottom();
        term.focus();
      } else if (k < 3) {
        timers.push(setTimeout(() => attempt(k + 1), 50 * (k + 2)));
      }
    };
    timers.push(setTimeout(() => attempt(0), 50));
    return () => timers.forEach(clearTimeout);
  }, [isActive, shown, sessionId, isLocal, fitAndSendRef]);

  useEffect(() => {
    const term = termRef.current;
    if (term) term.options.theme = switchedTheme(term.options.theme ?? {}, theme);
  }, [theme]);

  const screenReader = useAppStore((s) => s.preferences.terminalScreenReader === true);
  useEffect(() => {
    const term = termRef.current;
    if (term) term.options.screenReaderMode = screenReader;
  }, [screenReader]);

  // Null once the tab is on a new session in its folder, else the failure's text. What rode the lost session (the
  // server's forwards, the workspace's file panes) comes back with it.
  const reconnect = async (): Promise<string | null> => {
    const workspace = findWorkspace(workspaceId);
    if (!workspace) return "the workspace is closed";
    const { addLog } = useAppStore.getState();
    // A serial line is opened again from the form, where its device may be chosen anew.
    if (sessionKind === "serial") {
      addLog("error", "Reconnection failed: open the device again with the Serial button");
      return "a serial line is opened again from the Serial button";
    }
    setReconnecting(true);
    const tab = workspace.tabs.find((t) => t.id === tabId);
    // A terminal on another server than the workspace's goes back to its own.
    const serverName = tab?.serverId ? (tab.serverName ?? "") : workspace.serverName;
    addLog("info", `Reconnecting terminal to ${serverName}...`);
    try {
      // The session's log goes on in the same file.
      const newSession = tab?.serverId
        ? await connectTerminal(tab.serverId, tab.cwd ?? null, sessionId)
        : await connectWorkspace(workspace, tab?.cwd ?? null, sessionId);
      if (!findWorkspace(workspaceId)?.tabs.some((t) => t.id === tabId)) {
        // Closed while it connected: nothing is left to hold the session.
        endSession(sessionKind, newSession).catch(() => {});
        return "the tab is closed";
      }
      workspaceStore.updateTabSession(workspaceId, tabId, newSession);
      setDisconnected(false);
      addLog("success", `Reconnected to ${serverName}`);
      void bringBackWith(workspaceId, tab?.serverId ?? workspace.serverId, newSession);
      return null;
    } catch (error) {
      addLog("error", reconnectFailure(errorText(error)));
      return errorText(error);
    } finally {
      setReconnecting(false);
    }
  };
  const autoReconnectOn = useAppStore((state) => state.preferences.autoReconnect !== false);
  const auto = useAutoReconnect(disconnected && !exited, autoReconnectOn, reconnect);
  const counting = !exited && auto.secondsLeft !== null;

  const background = TERMINAL_PALETTES[theme].background;
  return (
    <div
      className="relative h-full w-full overflow-hidden"
      style={{ background }}
      data-terminal-session={sessionId}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenu({ x: event.clientX, y: event.clientY, selection: (termRef.current?.getSelection() ?? "").trim() });
      }}
    >
      {/* The margin lies outside the terminal's host: the fit measures the host's whole height as rows. */}
      <div
        className="h-full w-full pt-2 pr-2 pb-6 pl-2"
        style={{ opacity: disconnected ? 0.4 : 1, transition: "opacity 0.3s" }}
        onClick={() => {
          if (!disconnected) termRef.current?.focus();
        }}
      >
        <div ref={container} className="k5-terminal h-full w-full" style={{ fontFamily: '"Geist Mono", monospace' }} />
      </div>
      {!disconnected && (
        <button
          type="button"
          title="Search in terminal (Ctrl+F)"
          aria-label="Search in terminal"
          onClick={() => setSearchOpen(!searchOpen)}
          className="absolute top-2 right-4 z-10 rounded-md bg-black/30 p-1.5 text-white/80 hover:bg-black/50 hover:text-white"
        >
          <Search size={14} />
        </button>
      )}
      {searchOpen && !disconnected && (
        <TerminalSearchBar
          search={searchAddon}
          onClose={() => {
            searchRef.current?.clearDecorations();
            setSearchOpen(false);
            termRef.current?.focus();
          }}
        />
      )}
      {menu && (
        <TerminalContextMenu
          {...menu}
          sessionId={sessionId}
          kind={sessionKind}
          onClose={() => setMenu(null)}
          // Through the emulator, so bracketed paste wraps multi-line text for the shell.
          onPaste={(text) => askAndPaste(workspaceId, tabId, text)}
        />
      )}
      {disconnected && (
        <div className="absolute inset-0 z-20 flex items-center justify-center">
          <div
            role="alert"
            data-session-end={exited ? "exited" : "lost"}
            className="max-w-sm rounded-2xl border border-default bg-primary p-6 text-center shadow-theme-lg"
          >
            <div
              className={`mx-auto mb-3 flex h-12 w-12 items-center justify-center rounded-full ${exited ? "bg-tertiary text-secondary" : "bg-red-500/10 text-red-500"}`}
            >
              {exited ? <LogOut size={24} /> : <WifiOff size={24} />}
            </div>
            <h3 className="text-lg font-semibold text-primary">{exited ? "Session Ended" : "Connection Lost"}</h3>
            <p className="mt-1 text-sm text-secondary">
              {exited
                ? sessionEndText(exited)
                : reconnecting || auto.trying
                  ? "The SSH session has been disconnected. Connecting again…"
                  : counting || (autoReconnectOn && !auto.stopped)
                    ? "The SSH session has been disconnected. It connects again by itself."
                    : "The SSH session has been disconnected. The terminal is no longer active."}
            </p>
            {counting && (
              <p className="mt-2 text-sm text-primary" data-reconnect-in={auto.secondsLeft ?? undefined}>
                {countdownText(auto.secondsLeft ?? 0, auto.attempt)}
              </p>
            )}
            {!exited && auto.stopped && (
              <p className="mt-2 text-xs text-red-500" role="status">
                Stopped reconnecting by itself: {auto.stopped}
              </p>
            )}
            <button
              type="button"
              disabled={reconnecting}
              onClick={() => (exited ? void reconnect() : auto.now())}
              className={`${primaryButton} mt-4`}
            >
              <RefreshCw size={16} className={reconnecting ? "animate-spin" : ""} />
              {reconnecting ? "Reconnecting..." : counting ? "Reconnect now" : "Reconnect"}
            </button>
            {!reconnecting && <p className="mt-3 text-xs text-tertiary">Or close this tab and open a new terminal</p>}
          </div>
        </div>
      )}
    </div>
  );
}
