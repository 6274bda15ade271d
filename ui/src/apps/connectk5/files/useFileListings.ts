import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { externalEditor } from "../../../lib/api/local";
import { ssh, transferQueue } from "../../../lib/api/remote";
import type { FileEntry } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { log, useAppStore } from "../../../store/appStore";
import {
  listLocal,
  listRemote,
  localHome as homeFolder,
  remoteFilesMode,
  type RemoteKind,
  type RemoteSession,
} from "../../../store/files";
import { noteSessionLost } from "../../../store/reconnect";
import { isRunning } from "../../../store/slices/transfers";
import { scheduleSnapshot } from "../../../store/workspaces";
import { homeCandidates, isConnectionError, isPlainEntryName, parentPath } from "./fileRules";
import { onRemoteFileSaved } from "./openEditor";
import { panesFollowing, useTransferReload } from "./transferReload";

export interface Listing {
  path: string;
  entries: FileEntry[];
  loading: boolean;
  error: string | null;
}

const empty = (path: string): Listing => ({ path, entries: [], loading: false, error: null });

// The remote session of a file manager: a connection error anywhere marks it lost.
export function useRemoteSession(kind: RemoteKind, sessionId: string) {
  const [lost, setLost] = useState(false);
  const failed = useCallback((error: unknown): string => {
    const text = errorText(error);
    if (isConnectionError(text)) setLost(true);
    return text;
  }, []);
  const remoteSide: RemoteSession = useMemo(() => ({ kind, sessionId, failed }), [kind, sessionId, failed]);

  // An SFTP tab's session says when its connection ends; a terminal that reconnects brings the tab back.
  useEffect(() => {
    if (kind !== "sftp" || !sessionId) return;
    return ssh.onConnectionLost(sessionId, () => {
      noteSessionLost(sessionId);
      setLost(true);
    });
  }, [kind, sessionId]);
  return { lost, setLost, failed, remoteSide };
}

// The remote pane's folder: its listing, where it is, and whether the server lists files over SCP.
export function useRemoteListing(
  remoteSide: RemoteSession,
  failed: (error: unknown) => string,
  username: string | undefined,
) {
  const [remote, setRemote] = useState<Listing>(empty("/"));
  const remotePath = useRef("/");
  const remoteHomePath = useRef<string | null>(null);
  // Until the server has listed a folder, the pane's "/" is a placeholder, not a place to save.
  const listedRemote = useRef(false);
  const [scpMode, setScpMode] = useState(false);
  const modeAsked = useRef(false);

  const loadRemote = useCallback(
    async (path: string): Promise<boolean> => {
      setRemote((l) => ({ ...l, loading: true }));
      try {
        const listed = await listRemote(remoteSide, path);
        // A name that is not one plain entry cannot be opened or transferred safely: it is left out.
        const entries = listed.filter((e) => {
          if (isPlainEntryName(e.name)) return true;
          log("warning", `Skipped remote entry with an unsafe name: ${JSON.stringify(e.name)}`);
          return false;
        });
        remotePath.current = path;
        listedRemote.current = true;
        setRemote({ path, entries, loading: false, error: null });
        if (!modeAsked.current) {
          modeAsked.current = true;
          remoteFilesMode(remoteSide).then(
            (mode) => setScpMode(mode === "scp"),
            () => undefined,
          );
        }
        return true;
      } catch (error) {
        const text = failed(error);
        log("error", `Failed to load remote directory: ${text}`);
        setRemote((l) => ({ ...l, loading: false, error: text }));
        return false;
      }
    },
    [remoteSide, failed],
  );

  const remoteHome = useCallback(async () => {
    if (remoteHomePath.current && (await loadRemote(remoteHomePath.current))) return;
    for (const path of homeCandidates(username)) {
      if (await loadRemote(path)) {
        remoteHomePath.current = path;
        log("info", `Starting at directory: ${path}`);
        return;
      }
    }
  }, [loadRemote, username]);
  return { remote, remotePath, listedRemote, scpMode, loadRemote, remoteHome };
}

// The local pane's folder.
export function useLocalListing() {
  const [local, setLocal] = useState<Listing>(empty(""));
  const localPath = useRef("");
  const loadLocal = useCallback(async (path: string) => {
    setLocal((l) => ({ ...l, loading: true }));
    try {
      const entries = await listLocal(path);
      localPath.current = path;
      setLocal({ path, entries, loading: false, error: null });
    } catch (error) {
      const text = errorText(error);
      log("error", `Failed to load local directory: ${text}`);
      setLocal((l) => ({ ...l, loading: false, error: text }));
    }
  }, []);
  const localHome = useCallback(async () => loadLocal(await homeFolder()), [loadLocal]);
  return { local, localPath, loadLocal, localHome };
}

export type RemoteListing = ReturnType<typeof useRemoteListing>;
export type LocalListing = ReturnType<typeof useLocalListing>;

// A new session opens the folders its tab had (or the homes), and the tab keeps the folders it shows.
export function useListingsKept(tabId: string, serverId: string, remote: RemoteListing, local: LocalListing) {
  const { loadRemote, remoteHome, listedRemote } = remote;
  const { loadLocal, localHome } = local;
  useEffect(() => {
    const saved = useAppStore.getState().sftpSessions[tabId];
    if (saved) {
      // The first listing of a new session starts here; its loading mark shows at once.
      void loadRemote(saved.remotePath).then((ok) => (ok ? undefined : remoteHome()));
      void loadLocal(saved.localPath);
    } else {
      void remoteHome();
      void localHome().catch((error) => log("error", `Failed to initialize paths: ${errorText(error)}`));
    }
    // Only on a new session: the loaders change with the session alone.
  }, [tabId, loadRemote, loadLocal, remoteHome, localHome]);

  const remotePath = remote.remote.path;
  const localPath = local.local.path;
  useEffect(() => {
    if (!listedRemote.current) return;
    useAppStore.setState((s) => ({
      sftpSessions: { ...s.sftpSessions, [tabId]: { serverId, remotePath, localPath } },
    }));
    scheduleSnapshot();
  }, [remotePath, localPath, tabId, serverId, listedRemote]);
}

// The listings follow what changes them: an editor's save, the external editor's upload, a desktop drop's upload,
// and a running transfer into the folder shown.
export function useListingReloads(sessionId: string, serverId: string, remote: RemoteListing, local: LocalListing) {
  const { loadRemote, remotePath } = remote;
  const transfers = useAppStore((s) => s.transfers);
  useEffect(() => {
    const offSaved = onRemoteFileSaved((savedSession, path) => {
      if (savedSession === sessionId && parentPath(path) === remotePath.current) void loadRemote(remotePath.current);
    });
    const offSynced = externalEditor.onSynced(() => void loadRemote(remotePath.current));
    const offDropped = transferQueue.onChanged((entry) => {
      const to = entry.destination;
      if (entry.origin !== "drop" || entry.state !== "done" || to.kind === "local") return;
      if (to.serverId === serverId && parentPath(to.path) === remotePath.current) void loadRemote(remotePath.current);
    });
    return () => {
      offSaved();
      offSynced();
      offDropped();
    };
  }, [sessionId, loadRemote, serverId, remotePath]);

  const shown = { remote: remote.remote, local: local.local };
  const following = useMemo(
    () => panesFollowing(transfers.filter(isRunning), { remote: shown.remote.path, local: shown.local.path }),
    [transfers, shown.remote.path, shown.local.path],
  );
  useTransferReload(following.remote, shown.remote.path, shown.remote.loading, loadRemote);
  useTransferReload(following.local, shown.local.path, shown.local.loading, local.loadLocal);
  return transfers;
}
