import type { Workspace, WorkspaceTab } from "../../../store/types";
import { reconnectFiles } from "../../../store/files";
import type { PaneSide } from "./FilePane";
import {
  useFileChanges,
  useFileOpening,
  useFileSelection,
  useFileTransfer,
  usePaneBusy,
  type PanePlaces,
} from "./useFileActions";
import {
  useListingReloads,
  useListingsKept,
  useLocalListing,
  useRemoteListing,
  useRemoteSession,
} from "./useFileListings";
import type { RemoteKind } from "./transfers";

// Everything a file manager tab holds (remote on the left, SFTP or FTP, this machine on the right); the
// components only draw it.
export function useFileManager(tab: WorkspaceTab, workspace: Workspace) {
  // A file manager of another server than the workspace's works on that server.
  const other = tab.serverId ? { serverId: tab.serverId, serverName: tab.serverName ?? "" } : undefined;
  const home = other ? { id: workspace.id, ...other } : workspace;
  const kind: RemoteKind = tab.protocol === "ftp" || tab.protocol === "ftps" ? "ftp" : "sftp";
  const sessionId = tab.sessionId;
  const session = useRemoteSession(kind, sessionId);
  const remote = useRemoteListing(session.remoteSide, session.failed, tab.username);
  const local = useLocalListing();
  useListingsKept(tab.id, home.serverId, remote, local);
  const transfers = useListingReloads(sessionId, workspace.serverId, remote, local);
  const selection = useFileSelection();
  const { busy, busyWith } = usePaneBusy();

  const places: PanePlaces = {
    folder: (side: PaneSide) => (side === "remote" ? remote.remotePath.current : local.localPath.current),
    refresh: (side: PaneSide) =>
      side === "remote" ? remote.loadRemote(remote.remotePath.current) : local.loadLocal(local.localPath.current),
  };
  const { lost, failed, remoteSide } = session;
  const transfer = useFileTransfer({ kind, sessionId, lost, failed }, places, selection.clear);
  const changes = useFileChanges({ remoteSide, lost, busyWith }, places, selection.clear);
  const opening = useFileOpening({
    kind,
    workspaceId: workspace.id,
    sessionId,
    other,
    remoteSide,
    failed,
    lost,
    busyWith,
  });
  const reconnect = async () => {
    if (await reconnectFiles(home, tab.id)) session.setLost(false);
  };
  return { kind, lost, transfers, remote, local, selection, busy, places, transfer, changes, opening, reconnect };
}
