import { servers } from "../../../lib/api/inventory";
import { sftp, ssh } from "../../../lib/api/remote";
import { errorText } from "../../../lib/errors";
import { readKey, STORAGE_KEYS } from "../../../lib/storage";
import { parseSnapshot, restoreCdLine, restoreDecision, type SnapshotWorkspace } from "../../../store/workspaceSnapshot";
import { useAppStore } from "../../../store/appStore";
import type { TabType, WorkspaceTab } from "../../../store/types";
import { workspaceStore } from "../../../store/workspaces";
import { stamp } from "../../../store/openers";
import { connectSsh } from "../../../lib/sshConnect";

const TAB_TYPES: TabType[] = ["terminal", "local-terminal", "filemanager", "insights", "tools", "editor"];
const encoder = new TextEncoder();
const log = (level: "info" | "success" | "warning" | "error", text: string) => useAppStore.getState().addLog(level, text);

let attempted = false;

// Rebuilds the workspaces of the last snapshot, once per page life. Every restored workspace shares one new
// SSH session between its tabs.
export async function attemptRestoration(): Promise<void> {
  if (attempted) return;
  attempted = true;
  try {
    const snapshot = parseSnapshot(readKey(STORAGE_KEYS.workspaces));
    const decision = restoreDecision(snapshot, useAppStore.getState().profileName, Date.now());
    if (decision === "empty" || !snapshot) return log("info", "No workspaces to restore");
    if (decision === "other-profile") return log("info", "Workspace data belongs to a different profile, skipping restoration");
    if (decision === "stale") return log("info", "Workspace data is stale (>7 days), skipping restoration");

    log("info", `Attempting to restore ${snapshot.workspaces.length} workspace(s)`);
    const stored = new Set((await servers.list()).map((s) => s.id));
    for (const saved of snapshot.workspaces) {
      if (!stored.has(saved.serverId)) {
        log("warning", `Server ${saved.serverName} no longer exists, skipping workspace`);
        continue;
      }
      try {
        await servers.get(saved.serverId);
      } catch {
        log("warning", `Server ${saved.serverName} is not available, skipping workspace`);
        continue;
      }
      await restoreWorkspace(saved);
    }
  } catch (error) {
    log("error", `Error restoring workspace: ${errorText(error)}`);
  }
}

async function restoreWorkspace(saved: SnapshotWorkspace): Promise<void> {
  const notes: string[] = [];
  try {
    let sessionId: string;
    try {
      sessionId = await connectSsh(saved.serverId);
    } catch (error) {
      throw new Error(`Failed to connect to server: ${errorText(error)}`, { cause: error });
    }
    const tabs: WorkspaceTab[] = [];
    for (const tab of Array.isArray(saved.tabs) ? saved.tabs : []) {
      try {
        if (!TAB_TYPES.includes(tab.type as TabType)) throw new Error(`Unknown tab type: ${tab.type}`);
        tabs.push({
          id: String(tab.id),
          sessionId,
          title: String(tab.title),
          type: tab.type as TabType,
          ...(typeof tab.filePath === "string" ? { filePath: tab.filePath } : {}),
        });
        if (tab.type === "terminal" && saved.sftpState?.remotePath) {
          const line = restoreCdLine(saved.sftpState.remotePath);
          if (line) ssh.sendInput(sessionId, Array.from(encoder.encode(line))).catch(() => {});
          else notes.push(`Not changing directory in "${tab.title}": the saved path holds control characters`);
        }
      } catch (error) {
        notes.push(`Failed to restore tab "${tab.title}": ${errorText(error)}`);
      }
    }
    if (tabs.length === 0) {
      tabs.push({ id: `tab-${stamp()}`, sessionId, title: "Terminal", type: "terminal" });
      notes.push("No tabs could be restored, created default terminal tab");
    }
    const activeTabId = tabs.some((t) => t.id === saved.activeTabId) ? saved.activeTabId : tabs[0].id;
    workspaceStore.addWorkspace({
      id: saved.id,
      serverId: saved.serverId,
      serverName: saved.serverName,
      tabs,
      activeTabId,
      splitMode: "none",
    });
    if (saved.sftpState) {
      const { remotePath, localPath } = saved.sftpState;
      try {
        await sftp.list(sessionId, remotePath);
        useAppStore.setState((s) => ({
          sftpSessions: { ...s.sftpSessions, [sessionId]: { serverId: saved.serverId, remotePath, localPath, remoteFiles: [], localFiles: [] } },
        }));
      } catch {
        log("warning", `Failed to restore SFTP session: Error: Cannot access remote path: ${remotePath}`);
      }
    }
    for (const note of notes) log("warning", note);
    log("success", `Restored workspace for ${saved.serverName}`);
  } catch (error) {
    log("error", `Failed to restore workspace for ${saved.serverName}`);
    for (const note of notes.length ? notes : [errorText(error)]) log("error", note);
  }
}
