import { Unplug } from "lucide-react";
import { DndProvider } from "react-dnd";
import { HTML5Backend } from "react-dnd-html5-backend";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { primaryButton } from "../../../components/ui";
import { TransferList } from "../../../layout/TransferList";
import type { Workspace, WorkspaceTab } from "../../../store/types";
import { ConflictDialog, DeleteConfirmDialog, PromptDialog } from "./FileDialogs";
import { FilePane } from "./FilePane";
import { parentPath } from "./fileRules";
import { useFileManager } from "./useFileManager";

type FileManagerState = ReturnType<typeof useFileManager>;

const SCP_BADGE = {
  text: "SCP mode",
  title: "This server offers no SFTP: files are listed with ls and copied with SCP",
};

function RemotePane({ fm, serverId }: { fm: FileManagerState; serverId: string }) {
  const { remote, remotePath, scpMode, loadRemote, remoteHome } = fm.remote;
  const { changes, opening } = fm;
  const transfer = fm.transfer.transfer;
  return (
    <FilePane
      side="remote"
      badge={scpMode ? SCP_BADGE : null}
      desktopDrop={scpMode ? null : { kind: fm.kind, serverId }}
      path={remote.path}
      entries={remote.entries}
      loading={remote.loading}
      error={remote.error}
      selected={fm.selection.selection.remote}
      onSelect={fm.selection.selectRemote}
      busy={fm.busy.remote}
      onCancelBusy={opening.cancelOpening}
      onNavigate={(p) => void loadRemote(p)}
      onUp={() => void loadRemote(parentPath(remotePath.current))}
      onHome={() => void remoteHome()}
      onRefresh={() => void fm.places.refresh("remote")}
      onTransfer={(entries) => void transfer("download", entries, true)}
      onNewFolder={() => changes.newFolder("remote")}
      onRename={(e) => changes.rename("remote", e)}
      onDelete={(entries) => void changes.askDelete("remote", entries)}
      onOpenFile={opening.openRemoteFile}
      onEdit={(e) => void opening.edit(e)}
      onEditExternally={(e) => void opening.editExternally(e)}
      onDropFrom={(entry) => void transfer("upload", [entry], false)}
    />
  );
}

function LocalPane({ fm }: { fm: FileManagerState }) {
  const { local, localPath, loadLocal, localHome } = fm.local;
  const { changes } = fm;
  const transfer = fm.transfer.transfer;
  return (
    <FilePane
      side="local"
      path={local.path}
      entries={local.entries}
      loading={local.loading}
      error={local.error}
      selected={fm.selection.selection.local}
      onSelect={fm.selection.selectLocal}
      busy={fm.busy.local}
      onNavigate={(p) => void loadLocal(p)}
      onUp={() => void loadLocal(parentPath(localPath.current))}
      onHome={() => void localHome()}
      onRefresh={() => void fm.places.refresh("local")}
      onTransfer={(entries) => void transfer("upload", entries, true)}
      onNewFolder={() => changes.newFolder("local")}
      onRename={(e) => changes.rename("local", e)}
      onDelete={(entries) => void changes.askDelete("local", entries)}
      onDropFrom={(entry) => void transfer("download", [entry], false)}
    />
  );
}

function LostConnection({ fm }: { fm: FileManagerState }) {
  return (
    <div className="absolute inset-0 flex flex-col items-center justify-center gap-3">
      <Unplug size={32} className="text-red-500" />
      <p className="text-sm text-primary">Connection Lost</p>
      <p className="text-xs text-secondary">
        The SSH connection has been lost. File operations are no longer available.
      </p>
      {fm.kind === "sftp" && (
        <button type="button" className={primaryButton} onClick={() => void fm.reconnect()}>
          Reconnect
        </button>
      )}
      <p className="text-xs text-tertiary">Or close this tab and open a new SFTP browser</p>
    </div>
  );
}

function FileQuestions({ fm }: { fm: FileManagerState }) {
  const { prompt, closePrompt, removal, cancelRemoval, remove } = fm.changes;
  const { conflict, answerConflict, transfer } = fm.transfer;
  const { offer, closeOffer } = fm.opening;
  return (
    <>
      {prompt && <PromptDialog prompt={prompt} onClose={closePrompt} />}
      {removal && (
        <DeleteConfirmDialog
          entries={removal.entries}
          inside={removal.inside}
          onConfirm={() => void remove(removal)}
          onCancel={cancelRemoval}
        />
      )}
      {conflict && <ConflictDialog question={conflict.question} onAnswer={answerConflict} />}
      {offer && (
        <ConfirmDialog
          title="Download File"
          message={`"${offer.name}" cannot be opened in the editor. Download it to ${fm.local.local.path}?`}
          confirmText="Download"
          variant="info"
          onConfirm={() => void transfer("download", [offer], false)}
          onCancel={closeOffer}
        />
      )}
    </>
  );
}

// Remote on the left (SFTP or FTP), this machine on the right.
export function FileManager({ tab, workspace }: { tab: WorkspaceTab; workspace: Workspace }) {
  const fm = useFileManager(tab, workspace);
  return (
    <DndProvider backend={HTML5Backend}>
      <div className="relative flex h-full flex-col" data-file-manager={fm.kind}>
        <div
          className={`flex min-h-0 flex-1 transition-opacity duration-300 ${fm.lost ? "pointer-events-none opacity-30" : ""}`}
        >
          <RemotePane fm={fm} serverId={workspace.serverId} />
          <LocalPane fm={fm} />
        </div>
        {fm.transfers.length > 0 && (
          <div className="max-h-56 overflow-auto border-t border-default p-3">
            <TransferList transfers={fm.transfers} />
          </div>
        )}
        {fm.lost && <LostConnection fm={fm} />}
        <FileQuestions fm={fm} />
      </div>
    </DndProvider>
  );
}
