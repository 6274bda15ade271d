import { FileWarning, X } from "lucide-react";
import { Modal } from "../components/Modal";
import { iconButton, primaryButton, secondaryButton } from "../components/ui";
import { useFormAction } from "../hooks/useFormAction";
import { externalEditor } from "../lib/api/local";
import { errorText } from "../lib/errors";
import { useAppStore } from "../store/appStore";

export interface SyncQuestion {
  fileId: string;
  fileName: string;
  remotePath: string;
  workspaceId?: string;
}

const store = () => useAppStore.getState();

// A file changed in the external editor: upload it, or leave the remote copy as it is.
export function SyncConfirmDialog({ question, onDone }: { question: SyncQuestion; onDone: () => void }) {
  const { busy, run } = useFormAction();
  const name = question.fileName;
  const reject = () => {
    store().addLog("info", `Changes to "${name}" discarded`);
    store().addToast("info", "Changes discarded");
    onDone();
  };
  // A failure keeps the question so the user can try again.
  const accept = () =>
    run(async () => {
      store().addLog("info", `Uploading "${name}" to server...`);
      try {
        await externalEditor.sync(question.fileId);
      } catch (error) {
        store().addLog("error", `Failed to upload "${name}": ${errorText(error)}`);
        store().addToast("error", `Failed to upload "${name}": ${errorText(error)}`);
        return;
      }
      store().addLog("success", `"${name}" uploaded successfully`);
      store().addToast("success", `"${name}" uploaded successfully`);
      useAppStore.setState((s) => ({ externalFilesRefreshTrigger: s.externalFilesRefreshTrigger + 1 }));
      onDone();
    });
  return (
    <Modal onClose={reject} dismissable={!busy} className="w-[30rem] p-6" labelledBy="sync-confirm-title">
      <div className="mb-3 flex items-start gap-3">
        <FileWarning size={20} className="mt-1 text-amber-500" />
        <div className="min-w-0 flex-1">
          <h2 id="sync-confirm-title" className="text-lg font-semibold text-primary">
            File Modified in External Editor
          </h2>
          <p className="truncate font-mono text-sm text-secondary">{name}</p>
        </div>
        <button
          type="button"
          aria-label="Close dialog"
          title="Close dialog"
          disabled={busy}
          onClick={reject}
          className={`${iconButton} h-8 w-8`}
        >
          <X size={18} />
        </button>
      </div>
      <p className="text-sm text-secondary">
        This file has been modified in your external editor. Would you like to upload the changes to the server?
      </p>
      <div className="mt-3 rounded-lg bg-secondary px-3 py-2 text-xs">
        <span className="font-semibold text-primary">Remote Path:</span>{" "}
        <span className="font-mono break-all text-secondary">{question.remotePath}</span>
      </div>
      <p className="mt-3 text-xs text-tertiary">
        Rejecting will discard the changes. The file will remain in your external editor.
      </p>
      <div className="mt-5 flex justify-end gap-2">
        <button type="button" className={secondaryButton} disabled={busy} onClick={reject}>
          Reject Changes
        </button>
        <button type="button" data-autofocus className={primaryButton} disabled={busy} onClick={() => void accept()}>
          Accept &amp; Upload
        </button>
      </div>
    </Modal>
  );
}
