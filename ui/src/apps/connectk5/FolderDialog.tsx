import { useState } from "react";
import { FolderPlus } from "lucide-react";
import { Modal } from "../../components/Modal";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../../components/ui";
import { useFormAction } from "../../hooks/useFormAction";
import { errorText } from "../../lib/errors";
import { FOLDER_EXISTS } from "../../store/inventory";

// The reason shown under the field for a failed create.
export function folderErrorMessage(error: string): string {
  if (error.includes("already exists")) return FOLDER_EXISTS;
  if (error.includes("Validation error")) {
    const at = error.indexOf("Validation error: ");
    return at >= 0 ? error.slice(at + "Validation error: ".length) : "Invalid folder name";
  }
  return error;
}

export function FolderDialog({ onSave, onCancel }: { onSave: (name: string) => Promise<void>; onCancel: () => void }) {
  const [name, setName] = useState("");
  const { busy, error, setError, run } = useFormAction();

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!name.trim()) {
      setError("Folder name is required");
      return;
    }
    await run(async () => {
      try {
        await onSave(name.trim());
      } catch (e) {
        return folderErrorMessage(errorText(e));
      }
    });
  };

  return (
    <Modal onClose={onCancel} dismissable={!busy} labelledBy="folder-dialog-title" className="max-w-md">
      <form onSubmit={submit} noValidate>
        <div className="flex items-center gap-3 border-b border-default px-6 py-4">
          <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-accent-light text-accent">
            <FolderPlus size={20} />
          </div>
          <div>
            <h2 id="folder-dialog-title" className="text-base font-semibold text-primary">
              Create New Folder
            </h2>
            <p className="text-xs text-tertiary">Organize your servers</p>
          </div>
        </div>
        <div className="px-6 py-5">
          <label htmlFor="folder-name" className={labelClass}>
            Folder Name *
          </label>
          <input
            id="folder-name"
            data-autofocus
            autoComplete="off"
            spellCheck={false}
            placeholder="e.g., Production Servers"
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              setError("");
            }}
            className={`${fieldClass} ${error ? "border-red-500" : ""}`}
          />
          {error && (
            <p role="alert" className="mt-1 text-sm text-red-500">
              {error}
            </p>
          )}
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-3">
          <button type="button" onClick={onCancel} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={busy} className={primaryButton}>
            Create Folder
          </button>
        </div>
      </form>
    </Modal>
  );
}
