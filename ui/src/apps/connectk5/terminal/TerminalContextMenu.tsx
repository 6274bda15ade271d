import { useEffect, useState } from "react";
import { Clipboard, Copy, ExternalLink, ScrollText, Zap } from "lucide-react";
import { shell } from "../../../lib/bridge";
import { tools } from "../../../lib/api/tools";
import { consoles } from "../../../lib/api/consoles";
import { ssh } from "../../../lib/api/remote";
import { sessionLogPath, type SessionKind } from "../../../lib/sessionKind";
import { errorText } from "../../../lib/errors";
import { keepMenuInWindow } from "../../../lib/menuPlacement";
import { selectionUrl } from "./terminalLinks";
import { useAppStore } from "../../../store/appStore";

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
  const [logPath, setLogPath] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    sessionLogPath(kind, sessionId).then(
      (path) => current && setLogPath(path),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [kind, sessionId]);
  const addLog = useAppStore.getState().addLog;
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

  const copy = async () => {
    try {
      await shell.clipboard.writeText(selection);
      addLog("success", "Copied to clipboard");
    } catch {
      addLog("error", "Failed to copy to clipboard");
    }
  };
  const open = async () => {
    if (!url) return;
    try {
      await tools.openUrl(url);
      addLog("success", `Opened URL: ${url}`);
    } catch {
      addLog("error", "Failed to open URL");
    }
  };
  const paste = async () => {
    try {
      const text = await shell.clipboard.readText();
      if (!text) return;
      onPaste(text);
      addLog("success", "Pasted from clipboard");
    } catch {
      addLog("error", "Failed to paste from clipboard");
    }
  };

  const copyLogPath = async () => {
    if (!logPath) return;
    try {
      await shell.clipboard.writeText(logPath);
      addLog("success", `Copied the log's path: ${logPath}`);
    } catch {
      addLog("error", "Failed to copy to clipboard");
    }
  };

  // A serial line's break: what a router's boot loader or a console server waits for.
  const sendBreak = async () => {
    try {
      await consoles.sendBreak(sessionId);
      addLog("success", "Sent a break");
    } catch (error) {
      useAppStore.getState().addToast("error", `Failed to send a break: ${errorText(error)}`);
    }
  };

  const openLog = async () => {
    try {
      const path = await ssh.openLog(sessionId);
      addLog("success", `Opened session log ${path}`);
    } catch (error) {
      useAppStore.getState().addToast("error", `Failed to open the session log: ${errorText(error)}`);
    }
  };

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
