import { Clipboard, Copy, ExternalLink, ScrollText, Zap } from "lucide-react";
import type { SessionKind } from "../../../lib/sessionKind";
import { keepMenuInWindow } from "../../../lib/menuPlacement";
import { selectionUrl } from "./terminalLinks";
import { terminalMenuActions, useSessionLogPath } from "./terminalMenuActions";

interface Props {
  x: number;
  y: number;
  // Trimmed at the right click.
  selection: string;
  // The terminal's session, whose log the menu opens.
  sessionId: string;
  kind: SessionKind;
  onClose: () => void;
  onPaste: (text: string) => void;
}

const item = "flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-primary hover:bg-hover";

export function TerminalContextMenu({ x, y, selection, sessionId, kind, onClose, onPaste }: Props) {
  // The log entries show once the core says the session is logged, and where.
  const logPath = useSessionLogPath(sessionId, kind);
  const url = selectionUrl(selection);
  const at = keepMenuInWindow(
    { x, y },
    { width: 320, height: 230 },
    { width: window.innerWidth, height: window.innerHeight },
  );
  const run = (action: () => Promise<void>) => () => {
    onClose();
    void action();
  };
  const { copy, open, paste, copyLogPath, openLog, sendBreak } = terminalMenuActions({
    selection,
    url,
    logPath,
    sessionId,
    onPaste,
  });

  return (
    <>
      <div
        className="fixed inset-0 z-40"
        onMouseDown={onClose}
        onContextMenu={(event) => {
          event.preventDefault();
          onClose();
        }}
      />
      <div
        role="menu"
        style={{ left: at.x, top: at.y }}
        className="fixed z-50 min-w-40 overflow-hidden rounded-lg border border-default bg-primary py-1 shadow-theme-lg"
      >
        {selection && (
          <button type="button" role="menuitem" className={item} onClick={run(copy)}>
            <Copy size={14} /> Copy
          </button>
        )}
        {url && (
          <button type="button" role="menuitem" className={item} onClick={run(open)}>
            <ExternalLink size={14} /> Open as URL
          </button>
        )}
        {(selection || url) && <div className="my-1 border-t border-default" />}
        <button type="button" role="menuitem" className={item} onClick={run(paste)}>
          <Clipboard size={14} /> Paste
        </button>
        {kind === "serial" && (
          <button type="button" role="menuitem" className={item} onClick={run(sendBreak)}>
            <Zap size={14} /> Send Break
          </button>
        )}
        {logPath && (
          <>
            <div className="my-1 border-t border-default" />
            <button type="button" role="menuitem" className={item} onClick={run(openLog)}>
              <ScrollText size={14} /> Open Current Log
            </button>
            <button type="button" role="menuitem" className={item} onClick={run(copyLogPath)}>
              <Copy size={14} /> Copy Log Path
            </button>
            <p className="max-w-80 px-3 py-1 text-xs break-all text-tertiary" data-log-path title={logPath}>
              {logPath}
            </p>
          </>
        )}
      </div>
    </>
  );
}
