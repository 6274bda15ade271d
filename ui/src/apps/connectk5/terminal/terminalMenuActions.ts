import { useEffect, useState } from "react";
import { consoles } from "../../../lib/api/consoles";
import { ssh } from "../../../lib/api/remote";
import { tools } from "../../../lib/api/tools";
import { shell } from "../../../lib/bridge";
import { errorText } from "../../../lib/errors";
import { sessionLogPath, type SessionKind } from "../../../lib/sessionKind";
import { useAppStore } from "../../../store/appStore";

// Where the session is logged, once the core says it is; null until then or when it is not.
export function useSessionLogPath(sessionId: string, kind: SessionKind) {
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
  return logPath;
}

interface MenuContext {
  selection: string;
  url: string | null;
  logPath: string | null;
  sessionId: string;
  onPaste: (text: string) => void;
}

// What the terminal menu's entries do, each noted in the activity log.
export function terminalMenuActions({ selection, url, logPath, sessionId, onPaste }: MenuContext) {
  const addLog = useAppStore.getState().addLog;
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
  return { copy, open, paste, copyLogPath, openLog, sendBreak };
}
