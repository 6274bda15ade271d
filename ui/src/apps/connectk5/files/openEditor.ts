import { ftp, sftp } from "../../../lib/api/remote";
import { useAppStore } from "../../../store/appStore";
import type { WorkspaceTab } from "../../../store/types";
import { findWorkspace, workspaceStore } from "../../../store/workspaces";
import { stamp } from "../../../store/openers";
import type { RemoteKind } from "./transfers";

export const isFtp = (protocol: string | undefined) => protocol === "ftp" || protocol === "ftps";

// FTP has no text call: the file's bytes come and go whole (the core caps them at 64 MiB), and only UTF-8 text is edited.
export async function readRemoteText(
  kind: RemoteKind,
  sessionId: string,
  path: string,
  readId?: string,
): Promise<string> {
  if (kind === "sftp") return sftp.readText(sessionId, path, readId);
  const bytes = await ftp.download(sessionId, path);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(Uint8Array.from(bytes));
  } catch {
    throw new Error("The file is not UTF-8 text");
  }
}

// Folders whose listing an editor save changed; an open file manager of the session reloads its remote pane.
type SavedListener = (sessionId: string, path: string) => void;
const savedListeners = new Set<SavedListener>();

export function onRemoteFileSaved(listener: SavedListener): () => void {
  savedListeners.add(listener);
  return () => savedListeners.delete(listener);
}

// Writes an editor's text back over the tab's protocol.
export async function saveRemoteText(
  tab: Pick<WorkspaceTab, "sessionId" | "protocol">,
  path: string,
  content: string,
): Promise<void> {
  if (isFtp(tab.protocol)) await ftp.upload(tab.sessionId, path, Array.from(new TextEncoder().encode(content)));
  else await sftp.writeText(tab.sessionId, path, content);
  for (const listener of savedListeners) listener(tab.sessionId, path);
}

// Reads the remote file, then opens it in a built-in editor tab of the workspace.
export async function openEditorTab(
  kind: RemoteKind,
  workspaceId: string,
  sessionId: string,
  path: string,
  // The file's server when it is not the workspace's (a file manager of another server).
  server?: { serverId: string; serverName: string },
  readId?: string,
): Promise<void> {
  const content = await readRemoteText(kind, sessionId, path, readId);
  if (!findWorkspace(workspaceId)) return;
  const name = path.slice(path.lastIndexOf("/") + 1);
  workspaceStore.addTabToWorkspace(workspaceId, {
    id: `tab-${stamp()}`,
    sessionId,
    title: name,
    type: "editor",
    filePath: path,
    fileContent: content,
    isModified: false,
    ...(kind === "ftp" ? { protocol: "ftp" } : {}),
    ...(server ?? {}),
  });
  useAppStore.getState().addLog("success", `Opened ${name} in editor`);
}
