import { FileInput } from "lucide-react";
import { Modal } from "../../components/Modal";
import { primaryButton, secondaryButton } from "../../components/ui";
import type { Server } from "../../lib/contract/records";
import { ImportDialogHead, ImportReadState, ImportWarnings } from "./ImportDialogParts";
import { ToolImportHostTable } from "./ToolImportHostTable";
import { useToolImport } from "./useToolImport";

// Shows what a file of PuTTY, MobaXterm, SecureCRT, Remmina or a CSV holds, and imports it into the tool's
// folder; sessions saved already are listed but not imported again.
interface ToolImportDialogProps {
  path: string;
  onClose: () => void;
  // After the import: the SSH servers that came with no login, to be given one.
  onWithoutLogin?: (servers: Server[]) => void;
}

export function ToolImportDialog({ path: first, onClose, onWithoutLogin }: ToolImportDialogProps) {
  const { path, listing, failure, busy, fresh, chooseFolder, runImport } = useToolImport(
    first,
    onClose,
    onWithoutLogin,
  );
  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="tool-import-title" className="max-w-3xl">
      <div className="flex max-h-[90vh] flex-col">
        <ImportDialogHead
          icon={<FileInput size={20} className="text-accent" />}
          titleId="tool-import-title"
          title={`Import From ${listing?.tool ?? "Another Tool"}`}
          source={path}
        />
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-6 py-4">
          <ImportReadState failure={failure} read={listing !== null} />
          {listing && (
            <p className="text-xs text-tertiary">
              {listing.carriesPasswords
                ? "Passwords in the file come along, stored encrypted."
                : `Passwords are not imported from ${listing.tool}: each server asks for its password when it connects.`}
            </p>
          )}
          {listing && listing.hosts.length === 0 && <p className="text-sm text-tertiary">No SSH sessions found.</p>}
          {listing && listing.hosts.length > 0 && <ToolImportHostTable hosts={listing.hosts} />}
          <ImportWarnings warnings={listing?.warnings} />
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-3">
          <button
            type="button"
            disabled={busy}
            onClick={() => void chooseFolder()}
            className={`${secondaryButton} mr-auto`}
          >
            Choose Folder…
          </button>
          <button type="button" onClick={onClose} className={secondaryButton}>
            Cancel
          </button>
          <button
            type="button"
            disabled={busy || fresh === 0}
            onClick={() => void runImport()}
            className={primaryButton}
          >
            Import {fresh > 0 ? `(${fresh})` : ""}
          </button>
        </div>
      </div>
    </Modal>
  );
}
