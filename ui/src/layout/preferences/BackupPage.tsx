import { Check, TriangleAlert } from "lucide-react";
import { primaryButton, secondaryButton } from "../../components/ui";
import { BackupConflictDialog } from "../BackupConflictDialog";
import { PageHead } from "./parts";
import { useBackupTransfer } from "./useBackupTransfer";

export function BackupPage() {
  const { exporting, importing, exportedTo, question, exportBackup, importBackup } = useBackupTransfer();
  return (
    <div className="space-y-6">
      <PageHead title="Backup & Restore" />
      <div className="flex gap-3 rounded-lg border border-amber-500/30 bg-amber-500/10 p-3 text-sm text-amber-800 dark:text-amber-200">
        <TriangleAlert size={18} className="shrink-0" />
        <div>
          <p className="font-semibold">Unencrypted Export Notice</p>
          <p>
            This export will save your server credentials (passwords and private keys) in an{" "}
            <strong>unencrypted</strong> format within the backup folder. Keep this folder highly secure! Encrypted
            exports are planned for a future update.
          </p>
        </div>
      </div>
      <section>
        <h4 className="font-medium text-primary">Export Application Data</h4>
        <p className="mb-3 text-sm text-tertiary">
          Exports a folder containing all settings, folders, and server connections.
        </p>
        <button type="button" disabled={exporting} onClick={() => void exportBackup()} className={primaryButton}>
          {exporting ? "Exporting..." : "Export to Folder"}
        </button>
        {exportedTo && (
          <p className="mt-2 flex items-center gap-1.5 text-sm text-green-600">
            <Check size={14} /> Exported to:{" "}
            <code data-exported-to className="font-mono break-all">
              {exportedTo}
            </code>
          </p>
        )}
      </section>
      <hr className="border-default" />
      <section>
        <h4 className="font-medium text-primary">Import Application Data</h4>
        <p className="mb-3 text-sm text-tertiary">
          Select a previously exported folder to restore your settings and server connections.
        </p>
        <button type="button" disabled={importing} onClick={() => void importBackup()} className={secondaryButton}>
          {importing ? "Importing..." : "Import from Folder"}
        </button>
      </section>
      {question && (
        <BackupConflictDialog conflict={question.conflict} remaining={question.remaining} onAnswer={question.answer} />
      )}
    </div>
  );
}
