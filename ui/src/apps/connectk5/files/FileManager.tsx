import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Unplug } from "lucide-react";
import { DndProvider } from "react-dnd";
import { HTML5Backend } from "react-dnd-html5-backend";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { primaryButton } from "../../../components/ui";
import { externalEditor } from "../../../lib/api/local";
import { ssh, transferQueue } from "../../../lib/api/remote";
import type { FileEntry } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { TransferList } from "../../../layout/TransferList";
import { log, toast, useAppStore } from "../../../store/appStore";
import {
  countInside,
  createFolder,
  listLocal,
  listRemote,
  remoteFilesMode,
  localHome as homeFolder,
  openExternally,
  reconnectFiles,
  removeEntries,
  renameEntry,
  type RemoteSession,
} from "../../../store/files";
import { isRunning } from "../../../store/slices/transfers";
import type { Workspace, WorkspaceTab } from "../../../store/types";
import { noteSessionLost } from "../../../store/reconnect";
import { scheduleSnapshot } from "../../../store/workspaces";
import { ConflictDialog, DeleteConfirmDialog, PromptDialog, type PromptRequest } from "./FileDialogs";
import { FilePane, type PaneSide } from "./FilePane";
import {
  isConnectionError,
  isPlainEntryName,
  joinPath,
  opensInEditor,
  parentPath,
  renamedPath,
  tooLargeForEditor,
  EDITOR_SIZE_CAP,
} from "./fileRules";
import { onRemoteFileSaved, openEditorTab } from "./openEditor";
import { panesFollowing, useTransferReload } from "./transferReload";
import { runTransfers, type ConflictAnswer, type ConflictQuestion, type Direction, type RemoteKind } from "./transfers";

interface Listing {
  path: string;
  entries: FileEntry[];
  loading: boolean;
  error: string | null;
}

const empty = (path: string): Listing => ({ path, entries: [], loading: false, error: null });

type Removal = { side: PaneSide; entries: FileEntry[]; inside: number };
type Conflict = { question: ConflictQuestion; resolve: (answer: ConflictAnswer) => void };
type Selection = Record<PaneSide, Set<string>>;

// Remote on the left (SFTP or FTP), this machine on the right.
export function FileManager({ tab, workspace }: { tab: WorkspaceTab; workspace: Workspace }) {
  // A file manager of another server than the workspace's works on that server.
  const other = tab.serverId ? { serverId: tab.serverId, serverName: tab.serverName ?? "" } : undefined;
  const home = other ? { id: workspace.id, ...other } : workspace;
  const kind: RemoteKind = tab.protocol === "ftp" || tab.protocol === "ftps" ? "ftp" : "sftp";
  const sessionId = tab.sessionId;
  const transfers = useAppStore((s) => s.transfers);
  const [remote, setRemote] = useState<Listing>(empty("/"));
  const [local, setLocal] = useState<Listing>(empty(""));
  const [selection, setSelection] = useState<Selection>({ remote: new Set(), local: new Set() });
  const [busy, setBusy] = useState<Record<PaneSide, string | null>>({ remote: null, local: null });
  const [lost, setLost] = useState(false);
  const [prompt, setPrompt] = useState<PromptRequest | null>(null);
  const [removal, setRemoval] = useState<Removal | null>(null);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const [offer, setOffer] = useState<FileEntry | null>(null);
  const remotePath = useRef("/");
  const localPath = useRef("");
  const remoteHomePath = useRef<string | null>(null);
  // Until the server has listed a folder, the pane's "/" is a placeholder, not a place to save.
  const listedRemote = useRef(false);
  const [scpMode, setScpMode] = useState(false);
  const modeAsked = useRef(false);
  const select = useCallback(
    (side: PaneSide) => (next: Set<string>) => setSelection((s) => ({ ...s, [side]: next })),
    [],
  );
  const selectRemote = useMemo(() => select("remote"), [select]);
  const selectLocal = useMemo(() => select("local"), [select]);

  const failed = useCallback((error: unknown): string => {
    const text = errorText(error);
    if (isConnectionError(text)) setLost(true);
    return text;
  }, []);
  const remoteSide: RemoteSession = useMemo(() => ({ kind, sessionId, failed }), [kind, sessionId, failed]);

  // An SFTP tab's session says when its connection ends; a terminal that reconnects brings the tab back.
  useEffect(() => {
    if (kind !== "sftp" || !sessionId) return;
    return ssh.onStatus(sessionId, () => {
      noteSessionLost(sessionId);
      setLost(true);
    });
  }, [kind, sessionId]);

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

  const remoteHome = useCallback(async () => {
    if (remoteHomePath.current && (await loadRemote(remoteHomePath.current))) return;
    const user = tab.username;
    const candidates = user === "root" ? ["/root", "~", "/"] : user ? [`/home/${user}`, "~", "/"] : ["~", "/"];
    for (const path of candidates) {
      if (await loadRemote(path)) {
        remoteHomePath.current = path;
        log("info", `Starting at directory: ${path}`);
        return;
      }
    }
  }, [loadRemote, tab.username]);

  const localHome = useCallback(async () => loadLocal(await homeFolder()), [loadLocal]);

  useEffect(() => {
    const saved = useAppStore.getState().sftpSessions[tab.id];
    if (saved) {
      // The first listing of a new session starts here; its loading mark shows at once.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      void loadRemote(saved.remotePath).then((ok) => (ok ? undefined : remoteHome()));
      void loadLocal(saved.localPath);
    } else {
      void remoteHome();
      void localHome().catch((error) => log("error", `Failed to initialize paths: ${errorText(error)}`));
    }
    // Only on a new session: the loaders change with the session alone.
  }, [tab.id, loadRemote, loadLocal, remoteHome, localHome]);

  useEffect(() => {
    if (!listedRemote.current) return;
    useAppStore.setState((s) => ({
      sftpSessions: {
        ...s.sftpSessions,
        [tab.id]: { serverId: home.serverId, remotePath: remote.path, localPath: local.path },
      },
    }));
    scheduleSnapshot();
  }, [remote.path, local.path, tab.id, home.serverId]);

  // A file saved from an editor tab of this session, or uploaded from the external editor, changes the remote listing.
  useEffect(() => {
    const offSaved = onRemoteFileSaved((savedSession, path) => {
      if (savedSession === sessionId && parentPath(path) === remotePath.current) void loadRemote(remotePath.current);
    });
    const offSynced = externalEditor.onSynced(() => void loadRemote(remotePath.current));
    // An upload dropped here from the desktop, once done.
    const offDropped = transferQueue.onChanged((entry) => {
      const to = entry.destination;
      if (entry.origin !== "drop" || entry.state !== "done" || to.kind === "local") return;
      if (to.serverId === workspace.serverId && parentPath(to.path) === remotePath.current)
        void loadRemote(remotePath.current);
    });
    return () => {
      offSaved();
      offSynced();
      offDropped();
    };
  }, [sessionId, loadRemote, workspace.serverId]);

  // While a transfer writes into a pane's folder, that pane follows it.
  const following = useMemo(
    () => panesFollowing(transfers.filter(isRunning), { remote: remote.path, local: local.path }),
    [transfers, remote.path, local.path],
  );
  useTransferReload(following.remote, remote.path, remote.loading, loadRemote);
  useTransferReload(following.local, local.path, local.loading, loadLocal);

  const refresh = (side: PaneSide) =>
    side === "remote" ? loadRemote(remotePath.current) : loadLocal(localPath.current);

  const ask = (question: ConflictQuestion) =>
    new Promise<ConflictAnswer>((resolve) => setConflict({ question, resolve }));

  // The selection of the source pane is cleared once the transfers end; both panes then show the result.
  const transfer = async (direction: Direction, entries: FileEntry[], fromSelection: boolean) => {
    if (lost) {
      log("error", direction === "download" ? "Cannot download - connection lost" : "Cannot upload - connection lost");
      return;
    }
    const destDir = direction === "download" ? localPath.current : remotePath.current;
    const { errors, notes } = await runTransfers(
      kind,
      sessionId,
      entries.map((entry) => ({ direction, entry, destDir })),
      ask,
    );
    errors.forEach(failed);
    notes.forEach((note) => toast("warning", note));
    if (fromSelection) setSelection((s) => ({ ...s, [direction === "download" ? "remote" : "local"]: new Set() }));
    void loadRemote(remotePath.current);
    void loadLocal(localPath.current);
  };

  const newFolder = (side: PaneSide) =>
    setPrompt({
      title: "Create New Folder",
      text: `Enter folder name for ${side} directory:`,
      placeholder: "folder-name",
      value: "",
      submit: async (name) => {
        await createFolder(
          remoteSide,
          side,
          joinPath(side === "remote" ? remotePath.current : localPath.current, name),
          name,
        );
        await refresh(side);
      },
    });

  const rename = (side: PaneSide, entry: FileEntry) =>
    setPrompt({
      title: "Rename File",
      text: "Enter new name:",
      placeholder: "new-name",
      value: entry.name,
      submit: async (name) => {
        await renameEntry(remoteSide, side, entry, renamedPath(entry.path, name), name);
        await refresh(side);
      },
    });

  // Remote folders go with everything in them; the question says how many entries that is.
  const askDelete = async (side: PaneSide, entries: FileEntry[]) => {
    if (side === "local") {
      setRemoval({ side, entries, inside: 0 });
      return;
    }
    if (lost) {
      log("error", "Cannot delete - connection lost");
      return;
    }
    setBusy((b) => ({ ...b, remote: "Counting items..." }));
    const inside = await countInside(remoteSide, entries);
    if (inside !== null) setRemoval({ side, entries, inside });
    setBusy((b) => ({ ...b, remote: null }));
  };

  const remove = async ({ side, entries }: Removal) => {
    setRemoval(null);
    setBusy((b) => ({ ...b, [side]: `Deleting ${entries.length} item(s)...` }));
    await removeEntries(remoteSide, side, entries);
    setBusy((b) => ({ ...b, [side]: null }));
    setSelection((s) => ({ ...s, [side]: new Set() }));
    await refresh(side);
  };

  const reconnect = async () => {
    if (await reconnectFiles(home, tab.id)) setLost(false);
  };

  const edit = async (entry: FileEntry) => {
    if (lost) {
      log("error", "Cannot open file - connection lost");
      return;
    }
    // Contents come to the page whole: a file past the cap is refused before anything is read.
    if (entry.size > EDITOR_SIZE_CAP) {
      log("warning", tooLargeForEditor(entry.name));
      toast("warning", tooLargeForEditor(entry.name));
      return;
    }
    setBusy((b) => ({ ...b, remote: "Opening file..." }));
    log("info", `Opening ${entry.name} in editor...`);
    try {
      await openEditorTab(kind, workspace.id, sessionId, entry.path, other);
    } catch (error) {
      const text = failed(error);
      log("error", `Failed to open ${entry.name}: ${text}`);
      toast("error", `Failed to open ${entry.name}: ${text}`);
    }
    setBusy((b) => ({ ...b, remote: null }));
  };

  const editExternally = async (entry: FileEntry) => {
    if (lost) {
      log("error", "Cannot open file - connection lost");
      return;
    }
    await openExternally(remoteSide, workspace.id, entry, (text) => setBusy((b) => ({ ...b, remote: text })));
  };

  // A double click: text opens in the editor, anything else is offered for download.
  const openRemoteFile = (entry: FileEntry) => (opensInEditor(entry) ? void edit(entry) : setOffer(entry));

  return (
    <DndProvider backend={HTML5Backend}>
      <div className="relative flex h-full flex-col" data-file-manager={kind}>
        <div
          className={`flex min-h-0 flex-1 transition-opacity duration-300 ${lost ? "pointer-events-none opacity-30" : ""}`}
        >
          <FilePane
            side="remote"
            badge={
              scpMode
                ? {
                    text: "SCP mode",
                    title: "This server offers no SFTP: files are listed with ls and copied with SCP",
                  }
                : null
            }
            desktopDrop={scpMode ? null : { kind, serverId: workspace.serverId }}
            path={remote.path}
            entries={remote.entries}
            loading={remote.loading}
            error={remote.error}
            selected={selection.remote}
            onSelect={selectRemote}
            busy={busy.remote}
            onNavigate={(p) => void loadRemote(p)}
            onUp={() => void loadRemote(parentPath(remotePath.current))}
            onHome={() => void remoteHome()}
            onRefresh={() => void refresh("remote")}
            onTransfer={(entries) => void transfer("download", entries, true)}
            onNewFolder={() => newFolder("remote")}
            onRename={(e) => rename("remote", e)}
            onDelete={(entries) => void askDelete("remote", entries)}
            onOpenFile={openRemoteFile}
            onEdit={(e) => void edit(e)}
            onEditExternally={(e) => void editExternally(e)}
            onDropFrom={(entry) => void transfer("upload", [entry], false)}
          />
          <FilePane
            side="local"
            path={local.path}
            entries={local.entries}
            loading={local.loading}
            error={local.error}
            selected={selection.local}
            onSelect={selectLocal}
            busy={busy.local}
            onNavigate={(p) => void loadLocal(p)}
            onUp={() => void loadLocal(parentPath(localPath.current))}
            onHome={() => void localHome()}
            onRefresh={() => void refresh("local")}
            onTransfer={(entries) => void transfer("upload", entries, true)}
            onNewFolder={() => newFolder("local")}
            onRename={(e) => rename("local", e)}
            onDelete={(entries) => void askDelete("local", entries)}
            onDropFrom={(entry) => void transfer("download", [entry], false)}
          />
        </div>
        {transfers.length > 0 && (
          <div className="max-h-56 overflow-auto border-t border-default p-3">
            <TransferList transfers={transfers} />
          </div>
        )}
        {lost && (
          <div className="absolute inset-0 flex flex-col items-center justify-center gap-3">
            <Unplug size={32} className="text-red-500" />
            <p className="text-sm text-primary">Connection Lost</p>
            <p className="text-xs text-secondary">
              The SSH connection has been lost. File operations are no longer available.
            </p>
            {kind === "sftp" && (
              <button type="button" className={primaryButton} onClick={() => void reconnect()}>
                Reconnect
              </button>
            )}
            <p className="text-xs text-tertiary">Or close this tab and open a new SFTP browser</p>
          </div>
        )}
        {prompt && <PromptDialog prompt={prompt} onClose={() => setPrompt(null)} />}
        {removal && (
          <DeleteConfirmDialog
            entries={removal.entries}
            inside={removal.inside}
            onConfirm={() => void remove(removal)}
            onCancel={() => setRemoval(null)}
          />
        )}
        {conflict && (
          <ConflictDialog
            question={conflict.question}
            onAnswer={(answer) => {
              setConflict(null);
              conflict.resolve(answer);
            }}
          />
        )}
        {offer && (
          <ConfirmDialog
            title="Download File"
            message={`"${offer.name}" cannot be opened in the editor. Download it to ${local.path}?`}
            confirmText="Download"
            variant="info"
            onConfirm={() => void transfer("download", [offer], false)}
            onCancel={() => setOffer(null)}
          />
        )}
      </div>
    </DndProvider>
  );
}
