import "@xterm/xterm/css/xterm.css";
import { Search } from "lucide-react";
import type { SessionKind } from "../../../lib/sessionKind";
import { useAppStore } from "../../../store/appStore";
import { TERMINAL_PALETTES } from "./palettes";
import { SessionEndPanel } from "./SessionEndPanel";
import { StatusStrip } from "./StatusStrip";
import { TerminalContextMenu } from "./TerminalContextMenu";
import { TerminalSearchBar } from "./TerminalSearchBar";
import { askAndPaste } from "./terminalPaste";
import { useTerminal } from "./useTerminal";
import { useTerminalMenu } from "./useTerminalMenu";
import { useTerminalReconnect } from "./useTerminalReconnect";
import { ZmodemBar } from "./ZmodemBar";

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
  const sessionKind: SessionKind = isLocal ? "local" : kind;
  const { container, term, disconnected, setDisconnected, exited, search, scheme } = useTerminal(
    { sessionId, workspaceId, tabId, kind: sessionKind },
    { isActive, shown },
  );
  const menu = useTerminalMenu(() => term.current?.getSelection());
  const way = useTerminalReconnect({
    sessionId,
    workspaceId,
    tabId,
    kind: sessionKind,
    lost: disconnected && !exited,
    onReconnected: () => setDisconnected(false),
  });

  const background = scheme?.background ?? TERMINAL_PALETTES[theme].background;
  return (
    <div
      className="relative h-full w-full overflow-hidden"
      style={{ background }}
      data-terminal-session={sessionId}
      onContextMenu={menu.openAt}
    >
      {/* The margin lies outside the terminal's host: the fit measures the host's whole height as rows. */}
      <div
        className="h-full w-full pt-2 pr-2 pb-6 pl-2"
        style={{ opacity: disconnected ? 0.4 : 1, transition: "opacity 0.3s" }}
        onClick={() => {
          if (!disconnected) term.current?.focus();
        }}
      >
        <div ref={container} className="k5-terminal h-full w-full" style={{ fontFamily: '"Geist Mono", monospace' }} />
      </div>
      {!disconnected && (
        <button
          type="button"
          title="Search in terminal (Ctrl+F)"
          aria-label="Search in terminal"
          onClick={() => search.setOpen(!search.open)}
          className="absolute top-2 right-4 z-10 rounded-md bg-black/30 p-1.5 text-white/80 hover:bg-black/50 hover:text-white"
        >
          <Search size={14} />
        </button>
      )}
      {search.open && !disconnected && <TerminalSearchBar search={search.search} onClose={search.close} />}
      {menu.menu && (
        <TerminalContextMenu
          {...menu.menu}
          sessionId={sessionId}
          kind={sessionKind}
          onClose={menu.close}
          // Through the emulator, so bracketed paste wraps multi-line text for the shell.
          onPaste={(text) => void askAndPaste(workspaceId, tabId, text)}
        />
      )}
      {sessionKind === "ssh" && <ZmodemBar sessionId={sessionId} tabId={tabId} />}
      {sessionKind === "ssh" && (
        <StatusStrip sessionId={sessionId} workspaceId={workspaceId} tabId={tabId} active={shown && !disconnected} />
      )}
      {disconnected && (
        <SessionEndPanel exited={exited} way={way} session={sessionKind === "telnet" ? "telnet" : undefined} />
      )}
    </div>
  );
}
