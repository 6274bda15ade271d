import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Unplug } from "lucide-react";
import { DndProvider } from "react-dnd";
import { HTML5Backend } from "react-dnd-html5-backend";
import { Modal } from "../../../components/Modal";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { fieldClass, primaryButton, secondaryButton } from "../../../components/ui";
import { externalEditor, localFiles } from "../../../lib/api/local";
import { ftp, sftp, ssh } from "../../../lib/api/remote";
import type { FileEntry } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { TransferList } from "../../../layout/TransferList";
import { useAppStore } from "../../../store/appStore";
import type { Workspace, WorkspaceTab } from "../../../store/types";
import { workspaceStore } from "../../../store/workspaces";
import { FilePane, type PaneSide } from "./FilePane";
import { isConnectionError, isPlainEntryName, joinPath, parentPath, renamedPath } from "./fileRules";
import { enqueueTransfers, type RemoteKind } from "./transfers";
import { openEditorTab } from "./openEditor";

interface Listing {
  path: string;
  entries: FileEntry[];
  loading: boolean;
  error: string | null;
}

const empty = (path: string): Listing => ({ path, entries: [], loading: false, error: null });

type Prompt = { title: string; value: string; submit: (value: string) => Promise<void> };
type Removal = { side: PaneSide; entries: FileEntry[] };

const log = (level: "info" | "success" | "warning" | "error", text: string) => useAppStore.getState().addLog(level, text);

// The operations a pane's side offers, the remote ones by protocol.
interface SideOps {
  createFolder: (path: string) => Promise<unknown>;
  rename: (from: string, to: string) => Promise<unknown>;
}

const localOps: SideOps = { createFolder: localFiles.createFolder, rename: localFiles.rename };

function remoteOps(kind: RemoteKind, sessionId: string) {
  return kind === "ftp"
    ? {
        list: (path: string) => ftp.list(sessionId, path),
        createFolder: (path: string) => ftp.createDirectory(sessionId, path),
        rename: (from: string, to: string) => ftp.rename(sessionId, from, to),
        remove: (e: FileEntry) => (e.is_directory ? ftp.removeDirectory(sessionId, e.path) : ftp.removeFile(sessionId, e.path)),
      }
    : {
        list: (path: string) => sftp.list(sessionId, path),
        createFolder: (path: string) => sftp.createFolder(sessionId, path),
        rename: (from: string, to: string) => sftp.rename(sessionId, from, to),
        remove: (e: FileEntry) => sftp.remove(sessionId, e.path, e.is_directory),
      };
}

// Remote on the left (SFTP or FTP), this machine on the right.
export function FileManager({ tab, workspace }: { tab: WorkspaceTab; workspace: Workspace }) {
  const kind: RemoteKind = tab.protocol === "ftp" || tab.protocol === "ftps" ? "ftp" : "sftp";
  const sessionId = tab.sessionId;
  const transfers = useAppStore((s) => s.transfers);
  const [remote, setRemote] = useState<Listing>(empty("/"));
  const [local, setLocal] = useState<Listing>(empty(""));
  const [lost, setLost] = useState(false);
  const [prompt, setPrompt] = useState<Prompt | null>(null);
  const [removal, setRemoval] = useState<Removal | null>(null);
  const remotePath = useRef("/");
  const localPath = useRef("");
  const remoteSide = useMemo(() => remoteOps(kind, sessionId), [kind, sessionId]);
  const ops = (side: PaneSide): SideOps => (side === "local" ? localOps : remoteSide);

  const failed = useCallback((error: unknown): string => {
    const text = errorText(error);
    if (isConnectionError(text)) setLost(true);
    return text;
  }, []);

  const loadRemote = useCallback(
    async (path: string): Promise<boolean> => {
      setRemote((l) => ({ ...l, loading: true }));
      try {
        const listed = await remoteSide.list(path);
        // A name that is not one plain entry cannot be opened or transferred safely: it is left out.
        const entries = listed.filter((e) => {
          if (isPlainEntryName(e.name)) return true;
          log("warning", `Skipped remote entry with an unsafe name: ${JSON.stringify(e.name)}`);
          return false;
        });
        remotePath.current = path;
        setRemote({ path, entries, loading: false, error: null });
        return true;
      } catch (error) {
        setRemote((l) => ({ ...l, loading: false, error: failed(error) }));
        return false;
      }
    },
    [remoteSide, failed],
  );

  const loadLocal = useCallback(async (path: string) => {
    setLocal((l) => ({ ...l, loading: true }));
    try {
      const entries = await localFiles.list(path);
      localPath.current = path;
      setLocal({ path, entries, loading: false, error: null });
    } catch (error) {
      setLocal((l) => ({ ...l, loading: false, error: errorText(error) }));
    }
  }, []);

  const remoteHome = useCallback(async () => {
    const user = tab.username;
    const candidates = user === "root" ? ["/root", "~", "/"] : user ? [`/home/${user}`, "~", "/"] : ["~", "/"];
    for (const path of candidates) {
      if (await loadRemote(path)) {
        if (path === "/") log("info", "Starting at directory: /");
        return;
      }
    }
  }, [loadRemote, tab.username]);

  const localHome = useCallback(async () => loadLocal(await localFiles.home()), [loadLocal]);

  useEffect(() => {
    const saved = useAppStore.getState().sftpSessions[tab.id];
    if (saved) {
      void loadRemote(saved.remotePath).then((ok) => (ok ? undefined : remoteHome()));
      void loadLocal(saved.localPath);
    } else {
      void remoteHome();
      void localHome().catch(() => {});
    }
    // Only on a new session: the loaders change with the session alone.
  }, [tab.id, loadRemote, loadLocal, remoteHome, localHome]);

  useEffect(() => {
    if (!remote.path && !local.path) return;
    useAppStore.setState((s) => ({
      sftpSessions: { ...s.sftpSessions, [tab.id]: { serverId: workspace.serverId, remotePath: remote.path, localPath: local.path } },
    }));
  }, [remote.path, local.path, tab.id, workspace.serverId]);

  // While transfers run, the listings follow them.
  const running = transfers.some((t) => t.status === "pending" || t.status === "active");
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      void loadRemote(remotePath.current);
      void loadLocal(localPath.current);
    }, 2000);
    return () => clearInterval(timer);
  }, [running, loadRemote, loadLocal]);

  const transfer = async (direction: "download" | "upload", entries: FileEntry[]) => {
    const destDir = direction === "download" ? localPath.current : remotePath.current;
    const error = await enqueueTransfers(
      kind,
      sessionId,
      entries.map((entry) => ({ direction, entry, destDir })),
    );
    if (error) {
      failed(error);
      useAppStore.getState().addToast("error", `Transfer failed: ${error}`);
    }
    void loadRemote(remotePath.current);
    void loadLocal(localPath.current);
  };

  const refresh = (side: PaneSide) => (side === "remote" ? loadRemote(remotePath.current) : loadLocal(localPath.current));

  const run = async (side: PaneSide, what: string, action: () => Promise<unknown>) => {
    try {
      await action();
      log("success", what);
    } catch (error) {
      const text = side === "remote" ? failed(error) : errorText(error);
      useAppStore.getState().addToast("error", `${what} failed: ${text}`);
      log("error", `${what} failed: ${text}`);
    }
    await refresh(side);
  };

  const newFolder = (side: PaneSide) =>
    setPrompt({
      title: "New Folder",
      value: "",
      submit: async (name) => {
        const path = joinPath(side === "remote" ? remotePath.current : localPath.current, name);
        await run(side, `Created folder ${path}`, () => ops(side).createFolder(path));
      },
    });

  const rename = (side: PaneSide, entry: FileEntry) =>
    setPrompt({
      title: "Rename",
      value: entry.name,
      submit: async (name) => {
        const to = renamedPath(entry.path, name);
        await run(side, `Renamed ${entry.path} to ${to}`, () => ops(side).rename(entry.path, to));
      },
    });

  const remove = async ({ side, entries }: Removal) => {
    setRemoval(null);
    await run(side, `Deleted ${entries.length} item(s)`, async () => {
      if (side === "local") return localFiles.removeMany(entries.map((e) => e.path));
      // One at a time; the first failure stops the rest.
      for (const e of entries) await remoteSide.remove(e);
    });
  };

  const reconnect = async () => {
    try {
      const newId = await ssh.connect(workspace.serverId);
      workspaceStore.updateTabSession(workspace.id, tab.id, newId);
      setLost(false);
      log("success", "Reconnected");
    } catch (error) {
      useAppStore.getState().addToast("error", `Reconnect failed: ${errorText(error)}`);
    }
  };

  const edit = async (entry: FileEntry) => {
    if (kind === "ftp") {
      useAppStore.getState().addToast("warning", "The built-in editor works over SFTP only");
      return;
    }
    try {
      await openEditorTab(workspace.id, sessionId, entry.path);
    } catch (error) {
      useAppStore.getState().addToast("error", `Failed to open file: ${failed(error)}`);
    }
  };

  const editExternally = async (entry: FileEntry) => {
    if (kind === "ftp") {
      useAppStore.getState().addToast("warning", "The external editor works over SFTP only");
      return;
    }
    try {
      await externalEditor.open(sessionId, entry.path, workspace.id);
      log("success", `Opened ${entry.path} in the external editor`);
    } catch (error) {
      const text = failed(error);
      const missing = /^EDITOR_NOT_FOUND:([^:]*):/.exec(text);
      useAppStore.getState().addToast("error", missing ? `${missing[1]} is not installed or not found in PATH` : `Failed to open file: ${text}`);
    }
  };

  return (
    <DndProvider backend={HTML5Backend}>
      <div className="relative flex h-full flex-col" data-file-manager={kind}>
        <div className={`flex min-h-0 flex-1 ${lost ? "pointer-events-none opacity-30" : ""}`}>
          <FilePane
            side="remote"
            title={kind === "ftp" ? "Remote (FTP)" : "Remote"}
            path={remote.path}
            entries={remote.entries}
            loading={remote.loading}
            error={remote.error}
            onNavigate={(p) => void loadRemote(p)}
            onUp={() => void loadRemote(parentPath(remotePath.current))}
            onHome={() => void remoteHome()}
            onRefresh={() => void refresh("remote")}
            onTransfer={(entries) => void transfer("download", entries)}
            onNewFolder={() => newFolder("remote")}
            onRename={(e) => rename("remote", e)}
            onDelete={(entries) => setRemoval({ side: "remote", entries })}
            onEdit={(e) => void edit(e)}
            onEditExternally={(e) => void editExternally(e)}
            onDropFrom={(entry) => void transfer("upload", [entry])}
          />
          <FilePane
            side="local"
            title="Local"
            path={local.path}
            entries={local.entries}
            loading={local.loading}
            error={local.error}
            onNavigate={(p) => void loadLocal(p)}
            onUp={() => void loadLocal(parentPath(localPath.current))}
            onHome={() => void localHome()}
            onRefresh={() => void refresh("local")}
            onTransfer={(entries) => void transfer("upload", entries)}
            onNewFolder={() => newFolder("local")}
            onRename={(e) => rename("local", e)}
            onDelete={(entries) => setRemoval({ side: "local", entries })}
            onDropFrom={(entry) => void transfer("download", [entry])}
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
            <p className="text-sm text-primary">Connection lost</p>
            {kind === "sftp" && (
              <button type="button" className={primaryButton} onClick={() => void reconnect()}>
                Reconnect
              </button>
            )}
          </div>
        )}
        {prompt && <PromptDialog prompt={prompt} onClose={() => setPrompt(null)} />}
        {removal && (
          <ConfirmDialog
            title="Delete"
            message={`Delete ${removal.entries.length} item(s)? ${removal.entries.map((e) => e.name).join(", ")}`}
            confirmText="Delete"
            variant="danger"
            onConfirm={() => void remove(removal)}
            onCancel={() => setRemoval(null)}
          />
        )}
      </div>
    </DndProvider>
  );
}

function PromptDialog({ prompt, onClose }: { prompt: Prompt; onClose: () => void }) {
  const [value, setValue] = useState(prompt.value);
  const name = value.trim();
  const valid = isPlainEntryName(name);
  const submit = async () => {
    if (!valid) return;
    onClose();
    await prompt.submit(name);
  };
  return (
    <Modal onClose={onClose} className="w-96 p-5">
      <h2 className="mb-3 text-base font-semibold text-primary">{prompt.title}</h2>
      <input
        aria-label={prompt.title}
        data-autofocus
        className={fieldClass}
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && void submit()}
      />
      {name && !valid && <p className="mt-1 text-xs text-red-500">A name cannot be "." or ".." or contain "/" or "\"</p>}
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className={secondaryButton} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className={primaryButton} disabled={!valid} onClick={() => void submit()}>
          OK
        </button>
      </div>
    </Modal>
  );
}
