import { FileDown } from "lucide-react";
import { Modal } from "../../components/Modal";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../../components/ui";
import { folderOptionLabel, foldersInTreeOrder } from "../../lib/serverTree";
import { useAppStore } from "../../store/appStore";
import { ImportDialogHead, ImportReadState, ImportWarnings } from "./ImportDialogParts";
import { SshConfigHostTable } from "./SshConfigHostTable";
import { NEW_FOLDER, NEW_FOLDER_NAME, useSshConfigImport } from "./useSshConfigImport";

// The folder the hosts go into: the "SSH config" folder (made when missing), the root or another folder.
function TargetFolderField({ target, onChange }: { target: string; onChange: (target: string) => void }) {
  const folders = useAppStore((s) => s.folders);
  return (
    <div>
      <label htmlFor="ssh-config-folder" className={labelClass}>
        Into Folder
      </label>
      <select
        id="ssh-config-folder"
        value={target}
        onChange={(e) => onChange(e.target.value)}
        className={`${fieldClass} whitespace-pre`}
      >
        <option value={NEW_FOLDER}>{NEW_FOLDER_NAME}</option>
        <option value="">No Folder (Root)</option>
        {foldersInTreeOrder(folders)
          .filter(({ folder }) => !(folder.name === NEW_FOLDER_NAME && !folder.parentId))
          .map(({ folder, depth }) => (
            <option key={folder.id} value={folder.id}>
              {folderOptionLabel(folder.name, depth)}
            </option>
          ))}
      </select>
    </div>
  );
}

// Lists the Host entries of ~/.ssh/config and saves the chosen ones (with the jump hosts they name).
export function SshConfigImportDialog({ onClose }: { onClose: () => void }) {
  const { listing, failure, chosen, toggle, target, setTarget, busy, runImport } = useSshConfigImport(onClose);
  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="ssh-config-title" className="max-w-2xl">
      <div className="flex max-h-[90vh] flex-col">
        <ImportDialogHead
          icon={<FileDown size={20} className="text-accent" />}
          titleId="ssh-config-title"
          title="Import from SSH Config"
          source={listing?.path ?? "~/.ssh/config"}
        />
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-6 py-4">
          <ImportReadState failure={failure} read={listing !== null} />
          {listing && listing.hosts.length === 0 && <p className="text-sm text-tertiary">No Host entries found.</p>}
          {listing && listing.hosts.length > 0 && (
            <SshConfigHostTable hosts={listing.hosts} chosen={chosen} onToggle={toggle} />
          )}
          <ImportWarnings warnings={listing?.warnings} />
          <TargetFolderField target={target} onChange={setTarget} />
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-3">
          <button type="button" onClick={onClose} className={secondaryButton}>
            Cancel
          </button>
          <button
            type="button"
            disabled={busy || !listing || chosen.size === 0}
            onClick={() => void runImport()}
            className={primaryButton}
          >
            Import {chosen.size > 0 ? `(${chosen.size})` : ""}
          </button>
        </div>
      </div>
    </Modal>
  );
}
