import { Terminal } from "@xterm/xterm";
import { FitAddon } from "@xterm/addon-fit";
import { WebLinksAddon } from "@xterm/addon-web-links";
import type { SessionKind } from "../../../lib/sessionKind";
import { terminalHighlights } from "../../../store/highlights";
import { terminalScheme } from "../../../store/terminalSchemes";
import { schemeTheme, type TerminalScheme } from "../../../lib/terminalSchemes";
import { tools } from "../../../lib/api/tools";
import { useAppStore } from "../../../store/appStore";
import { findWorkspace, workspaceStore } from "../../../store/workspaces";
import { switchedTheme, TERMINAL_PALETTES } from "./palettes";
import type { Theme } from "../../../lib/accent";
import { scrollBarOncePerTask } from "./scrollSync";
import { HighlightAddon } from "./highlightAddon";
import { terminalSessionFor } from "./consoleLink";
import type { SessionEnd } from "./sessionEnd";
import { commandHistoryFor, type CommandHistoryAddon } from "./commandHistoryAddon";
import { registerTerminalInput, sendTyped } from "./terminalInputs";
import { isWebAddress } from "./terminalLinks";
import { terminalKey } from "./terminalKeys";
import { guardPastes, pasteClipboard } from "./terminalPaste";
import type { SessionHooks, TerminalSession } from "./terminalSession";

export interface TerminalPlace {
  sessionId: string;
  workspaceId: string;
  tabId: string;
  kind: SessionKind;
}

export interface MountHooks {
  // Read when a key comes: the search opens only in the active terminal of a live session.
  live: () => { isActive: boolean; disconnected: boolean };
  fitAndSend: () => void;
  // Loads the search add-on; gives its undo.
  attachSearch: (term: Terminal) => () => void;
  openSearch: () => void;
  onEnd: (exit: SessionEnd | null) => void;
}

export const hasSize = (el: HTMLElement | null) => !!el && el.clientWidth > 0 && el.clientHeight > 0;

// Web addresses go to the desktop's browser through the core; nothing else is opened, and no window is made.
function openWebAddress(uri: string): void {
  if (isWebAddress(uri)) tools.openUrl(uri).catch(() => {});
}

function createTerminal(host: HTMLElement, place: TerminalPlace, attachSearch: MountHooks["attachSearch"]) {
  const { theme, preferences } = useAppStore.getState();
  const scheme = terminalScheme(place.workspaceId, place.tabId);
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
    theme: scheme ? schemeTheme(scheme) : TERMINAL_PALETTES[theme],
    screenReaderMode: preferences.terminalScreenReader === true,
    // Hyperlinks the output declares (OSC 8) follow the same rule as the detected ones.
    linkHandler: { activate: (_event, text) => openWebAddress(text) },
  });
  const fit = new FitAddon();
  term.loadAddon(fit);
  const undoSearch = attachSearch(term);
  term.loadAddon(new WebLinksAddon((_event, uri) => openWebAddress(uri)));
  term.open(host);
  markScheme(term, scheme);
  term.loadAddon(scrollBarOncePerTask());
  return { term, fit, undoSearch };
}

function handleKeys(term: Terminal, place: TerminalPlace, hooks: MountHooks, history: CommandHistoryAddon | null) {
  term.attachCustomKeyEventHandler((event) => {
    const action = terminalKey(event, { ...hooks.live(), suggesting: history?.suggesting });
    if (action === "accept") {
      // The suggestion may be gone by now: the arrow then goes to the shell.
      const taken = history?.accept() === true;
      if (taken) event.preventDefault();
      return !taken;
    }
    if (action === "search" || action === "paste" || action === "hold") event.preventDefault();
    if (action === "search") hooks.openSearch();
    if (action === "paste") pasteClipboard(place.workspaceId, place.tabId);
    return action === "terminal";
  });
}

// The session under the terminal, and the tab's input queue that typed keys, pastes and snippets go through.
function bindSession(term: Terminal, host: HTMLElement, place: TerminalPlace, onEnd: MountHooks["onEnd"]) {
  const { sessionId, workspaceId, tabId } = place;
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
    onEnd,
  };
  const session = terminalSessionFor(place.kind, sessionId, hooks);
  term.loadAddon(session);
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
  return { session, unregister };
}

// The terminal follows its host's size; a hidden tab has no size yet: it gets a little longer, then sends
// whatever size it has.
function watchSize(term: Terminal, host: HTMLElement, fit: FitAddon, session: TerminalSession, hooks: MountHooks) {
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
    debounce = setTimeout(() => hooks.fitAndSend(), 100);
  });
  observer.observe(host);
  const onWindowResize = () => hooks.fitAndSend();
  window.addEventListener("resize", onWindowResize);
  return () => {
    timers.forEach(clearTimeout);
    clearTimeout(debounce);
    observer.disconnect();
    window.removeEventListener("resize", onWindowResize);
  };
}

// Highlighted output by the tab's rules, drawn again when the rules change.
function followHighlights(term: Terminal, place: TerminalPlace) {
  const rules = () => terminalHighlights(place.workspaceId, place.tabId);
  const addon = new HighlightAddon(rules());
  term.loadAddon(addon);
  return useAppStore.subscribe((state, previous) => {
    if (state.preferences.highlightRules !== previous.preferences.highlightRules) addon.setRules(rules());
  });
}

// The terminal and everything bound to its session, in `host`; `dispose` undoes it all.
export function mountTerminal(host: HTMLElement, place: TerminalPlace, hooks: MountHooks) {
  const { term, fit, undoSearch } = createTerminal(host, place, hooks.attachSearch);
  const unfollow = followHighlights(term, place);
  // Tests and the benchmark read the emulator through its container; only an automated session sees it.
  if (navigator.webdriver) Object.defineProperty(host, "k5Terminal", { value: term, configurable: true });
  const history = commandHistoryFor(place.workspaceId, place.tabId);
  if (history) term.loadAddon(history);
  handleKeys(term, place, hooks, history);
  const { session, unregister } = bindSession(term, host, place, hooks.onEnd);
  // A paste may ask first: a multi-line one into several terminals, one into a labelled server.
  const unguard = guardPastes(term, host, place.workspaceId, place.tabId);
  const unwatch = watchSize(term, host, fit, session, hooks);
  const dispose = () => {
    unwatch();
    unfollow();
    unregister();
    unguard();
    session.dispose();
    undoSearch();
    term.dispose();
    delete host.dataset.parsed;
  };
  return { term, fit, session, dispose };
}

// The scheme a terminal is drawn with, on its element ("" for the app's theme).
function markScheme(term: Terminal, scheme: TerminalScheme | null) {
  if (term.element) term.element.dataset.scheme = scheme?.name ?? "";
}

// The colours under a running terminal: its scheme's, else the app theme's (where a theme change swaps only
// the surface colours, unless the terminal comes from a scheme).
export function setTerminalColours(term: Terminal | null, scheme: TerminalScheme | null, theme: Theme) {
  if (!term) return;
  const fromScheme = !!term.element?.dataset.scheme;
  if (scheme) term.options.theme = schemeTheme(scheme);
  else term.options.theme = fromScheme ? TERMINAL_PALETTES[theme] : switchedTheme(term.options.theme ?? {}, theme);
  markScheme(term, scheme);
}

export function setScreenReader(term: Terminal | null, on: boolean) {
  if (term) term.options.screenReaderMode = on;
}
