import { FileWarning } from "lucide-react";
import { Modal } from "../components/Modal";
import { primaryButton, secondaryButton } from "../components/ui";
import { useFormAction } from "../hooks/useFormAction";
import { externalEditor } from "../lib/api/local";
import { useAppStore } from "../store/appStore";

export interface SyncQuestion {
  fileId: string;
  fileName: string;
  remotePath: string;
  workspaceId?: string;
}

// A file changed in the external editor: upload it, or leave the remote copy as it is.
export function SyncConfirmDialog({ question, onDone }: { question: SyncQuestion; onDone: (uploaded: boolean) => void }) {
  const { busy, error, run } = useFormAction();
  // A failure keeps the question so the user can try again.
  const accept = () =>
    run(async () => {
      await externalEditor.sync(question.fileId);
      useAppStore.getState().addLog("success", `Uploaded ${question.remotePath}`);
      useAppStore.setState((s) => ({ externalFilesRefreshTrigger: s.externalFilesRefreshTrigger + 1 }));
      onDone(true);
    });
  return (
    <Modal onClose={() => onDone(false)} dismissable={!busy} className="w-[28rem] p-5" labelledBy="sync-confirm-title">
      <div className="mb-3 flex items-center gap-2">
        <FileWarning size={20} className="text-amber-500" />
        <h2 id="sync-confirm-title" className="text-base font-semibold text-primary">
          File Modified in External Editor
        </h2>
      </div>
      <p className="text-sm text-secondary">
        "{question.fileName}" was changed in the external editor. Upload it to <span className="font-mono">{question.remotePath}</span>?
      </p>
      {error && <p className="mt-2 text-xs text-red-500">Failed to sync file: {error}</p>}
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className={secondaryButton} disabled={busy} onClick={() => onDone(false)}>
          Reject Changes
        </button>
        <button type="button" className={primaryButton} disabled={busy} onClick={() => void accept()}>
          Accept &amp; Upload
        </button>
      </div>
    </Modal>
  );
}
