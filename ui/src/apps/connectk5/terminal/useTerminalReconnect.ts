import { useState } from "react";
import { errorText } from "../../../lib/errors";
import { endSession, type SessionKind } from "../../../lib/sessionKind";
import { useAppStore } from "../../../store/appStore";
import { connectWorkspace } from "../../../store/openers";
import { bringBackWith } from "../../../store/reconnect";
import { connectTerminal, consoleProtocolOf } from "../../../store/terminalConnect";
import { findWorkspace, workspaceStore } from "../../../store/workspaces";
import { reconnectFailure } from "./terminalLinks";
import { useAutoReconnect } from "./useAutoReconnect";

interface ReconnectTarget {
  sessionId: string;
  workspaceId: string;
  tabId: string;
  kind: SessionKind;
  // The session was lost (not ended by its shell): it reconnects by itself while the preference is on.
  lost: boolean;
  onReconnected: () => void;
}

// Null once the tab is on a new session in its folder, else the failure's text. What rode the lost session (the
// server's forwards, the workspace's file panes) comes back with it.
async function reconnectTab({ sessionId, workspaceId, tabId, kind }: ReconnectTarget): Promise<string | null> {
  const workspace = findWorkspace(workspaceId);
  if (!workspace) return "the workspace is closed";
  const { addLog } = useAppStore.getState();
  const tab = workspace.tabs.find((t) => t.id === tabId);
  // A serial line opened from the form (not a saved one) is opened again there, where its device may be chosen
  // anew.
  if (kind === "serial" && consoleProtocolOf(tab?.serverId ?? workspace.serverId) !== "serial") {
    addLog("error", "Reconnection failed: open the device again with the Serial button");
    return "a serial line is opened again from the Serial button";
  }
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
      endSession(kind, newSession).catch(() => {});
      return "the tab is closed";
    }
    workspaceStore.updateTabSession(workspaceId, tabId, newSession);
    addLog("success", `Reconnected to ${serverName}`);
    // Nothing else rides a console's line.
    if (kind === "ssh") void bringBackWith(workspaceId, tab?.serverId ?? workspace.serverId, newSession);
    return null;
  } catch (error) {
    addLog("error", reconnectFailure(errorText(error)));
    return errorText(error);
  }
}

// A terminal's way back onto a new session: by a click, or by itself after a lost connection.
export function useTerminalReconnect(target: ReconnectTarget) {
  const [reconnecting, setReconnecting] = useState(false);
  const reconnect = async (): Promise<string | null> => {
    if (!findWorkspace(target.workspaceId)) return "the workspace is closed";
    setReconnecting(true);
    try {
      const failure = await reconnectTab(target);
      if (failure === null) target.onReconnected();
      return failure;
    } finally {
      setReconnecting(false);
    }
  };
  const autoReconnectOn = useAppStore((state) => state.preferences.autoReconnect !== false);
  const auto = useAutoReconnect(target.lost, autoReconnectOn, reconnect);
  return { reconnecting, reconnect, auto, autoReconnectOn, counting: target.lost && auto.secondsLeft !== null };
}
