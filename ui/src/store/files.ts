import { externalEditor, localFiles } from "../lib/api/local";
import { ftp, sftp } from "../lib/api/remote";
import type { FileEntry } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { log, toast } from "./appStore";
import { connectWorkspace } from "./openers";
import type { Workspace } from "./types";
import { workspaceStore } from "./workspaces";

// The file manager's actions on its two panes: each asks the core and words the log line (and the toast
// where there is one). The listings themselves stay with the panes that show them.

export type RemoteKind = "sftp" | "ftp";
export type PaneSide = "remote" | "local";

// The pane's remote session. Every remote failure's text goes to `failed`, so the pane can see a lost connection.
export interface RemoteSession {
  kind: RemoteKind;
  sessionId: string;
  failed: (text: string) => void;
}

function remoteOps({ kind, sessionId }: RemoteSession) {
  return kind === "ftp"
    ? {
        list: (path: string) => ftp.list(sessionId, path),
        createFolder: (path: string) => ftp.createDirectory(sessionId, path),
        rename: (from: string, to: string) => ftp.rename(sessionId, from, to),
        remove: (e: FileEntry) =>
          e.is_directory ? ftp.removeTree(sessionId, e.path) : ftp.removeFile(sessionId, e.path),
        removeTree: (path: string, dryRun: boolean) => ftp.removeTree(sessionId, path, dryRun),
      }
    : {
        list: (path: string) => sftp.list(sessionId, path),
        createFolder: (path: string) => sftp.createFolder(sessionId, path),
        rename: (from: string, to: string) => sftp.rename(sessionId, from, to),
        remove: (e: FileEntry) =>
          e.is_directory ? sftp.removeTree(sessionId, e.path) : sftp.remove(sessionId, e.path, false),
        removeTree: (path: string, dryRun: boolean) => sftp.removeTree(sessionId, path, dryRun),
      };
}

const sideOps = (remote: RemoteSession, side: PaneSide) => (side === "local" ? localFiles : remoteOps(remote));

// A failure's text, told to the remote session's watcher when it came from the remote side.
function failureText(remote: RemoteSession, side: PaneSide, error: unknown): string {
  const text = errorText(error);
  if (side === "remote") remote.failed(text);
  return text;
}

// One folder's entries; these reject with the core's error.
export const listRemote = (remote: RemoteSession, path: string) => remoteOps(remote).list(path);
export const listLocal = (path: string) => localFiles.list(path);
// "scp" when the session's server refuses SFTP and its files go over SCP instead.
export const remoteFilesMode = ({ kind, sessionId }: RemoteSession) =>
  kind === "ftp" ? Promise.resolve("ftp" as const) : sftp.mode(sessionId);
export const localHome = () => localFiles.home();

// `name`: the new folder's name, as the log line calls it.
export async function createFolder(remote: RemoteSession, side: PaneSide, path: string, name: string): Promise<void> {
  try {
    await sideOps(remote, side).createFolder(path);
    log("success", `Created ${side} folder ${name}`);
  } catch (error) {
    log("error", `Failed to create folder: ${failureText(remote, side, error)}`);
  }
}

export async function renameEntry(
  remote: RemoteSession,
  side: PaneSide,
  entry: FileEntry,
  to: string,
  name: string,
): Promise<void> {
  try {
    await sideOps(remote, side).rename(entry.path, to);
    log("success", `Renamed to ${name}`);
  } catch (error) {
    log("error", `Failed to rename: ${failureText(remote, side, error)}`);
  }
}

// How many entries the remote folders among `entries` hold (the delete question says it); null after a failure.
export async function countInside(remote: RemoteSession, entries: FileEntry[]): Promise<number | null> {
  try {
    let inside = 0;
    for (const e of entries) if (e.is_directory) inside += (await remoteOps(remote).removeTree(e.path, true)) ?? 0;
    return inside;
  } catch (error) {
    log("error", `Failed to delete files: ${failureText(remote, "remote", error)}`);
    return null;
  }
}

// Remote folders go with everything in them.
export async function removeEntries(remote: RemoteSession, side: PaneSide, entries: FileEntry[]): Promise<void> {
  try {
    if (side === "local") await localFiles.removeMany(entries.map((e) => e.path));
    // One at a time; the first failure stops the rest.
    else for (const e of entries) await remoteOps(remote).remove(e);
    log("success", `Deleted ${entries.length} item(s)`);
  } catch (error) {
    log("error", `Failed to delete files: ${failureText(remote, side, error)}`);
  }
}

// A new SSH session for the tab of a lost one; true once the tab has it.
export async function reconnectFiles(
  workspace: Pick<Workspace, "id" | "serverId" | "serverName" | "quick">,
  tabId: string,
): Promise<boolean> {
  try {
    log("info", `Reconnecting SFTP to ${workspace.serverName}...`);
    // A host reached by quick connect is not saved: it is reached the same way again.
    const newId = await connectWorkspace(workspace, null, null, false);
    workspaceStore.updateTabSession(workspace.id, tabId, newId);
    log("success", `Reconnected to ${workspace.serverName}`);
    return true;
  } catch (error) {
    const text = errorText(error);
    log("error", `Reconnection failed: ${text}`);
    toast("error", `Reconnect failed: ${text}`);
    return false;
  }
}

// Opens the remote file in the user's own editor; saves there come back through the core. `busy` marks the
// pane while the file is fetched.
export async function openExternally(
  remote: RemoteSession,
  workspaceId: string,
  entry: FileEntry,
  busy: (text: string | null) => void,
): Promise<void> {
  if (remote.kind === "ftp") {
    log("warning", "External editor is not supported for FTP. Please download the file to edit it locally.");
    toast("warning", "FTP does not support external editor. Download the file to edit it.");
    return;
  }
  busy("Opening file...");
  log("info", `Opening ${entry.name} in external editor...`);
  try {
    await externalEditor.open(remote.sessionId, entry.path, workspaceId);
    log("success", `Opened ${entry.name} in external editor`);
  } catch (error) {
    const text = failureText(remote, "remote", error);
    const missing = /^[^:]*EDITOR_NOT_FOUND[^:]*:([^:]*)/.exec(text);
    const notInstalled = missing && `${missing[1] || "configured editor"} is not installed or not found in PATH`;
    log("error", notInstalled || `Failed to open ${entry.name} in external editor: ${text}`);
    toast("error", notInstalled || `Failed to open file: ${text}`);
  }
  busy(null);
}
