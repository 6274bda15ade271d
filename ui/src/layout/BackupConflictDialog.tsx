import { useState } from "react";
import { Modal } from "../components/Modal";
import { ApplyToAll, dangerButton, primaryButton, secondaryButton } from "../components/ui";
import type { BackupConflictAnswer } from "../lib/backupConflicts";
import type { BackupConflict } from "../lib/contract/records";

// A server of the backup being restored is named like a saved one: the user decides, never the page.
// Closing the dialog cancels the whole import.
export function BackupConflictDialog({
  conflict,
  remaining,
  onAnswer,
}: {
  conflict: BackupConflict;
  remaining: number;
  onAnswer: (answer: BackupConflictAnswer | null) => void;
}) {
  const [all, setAll] = useState(false);
  const answer = (choice: BackupConflictAnswer["choice"]) => onAnswer({ choice, all });
  return (
    <Modal onClose={() => onAnswer(null)} labelledBy="backup-conflict-title" className="max-w-md">
      <div className="p-6">
        <h2 id="backup-conflict-title" className="mb-3 text-lg font-semibold text-primary">
          Server Already Exists
        </h2>
        <p className="text-sm leading-relaxed text-secondary">
          A server named "{conflict.name}" is already saved. The backup's one connects to {conflict.username}@
          {conflict.host}:{conflict.port} ({conflict.protocol.toUpperCase()}).
        </p>
        <p className="mt-1 text-xs text-tertiary">
          Keep both saves the backup's server under the next free name, such as "{conflict.name} (1)".
        </p>
        {remaining > 0 && (
          <ApplyToAll checked={all} onChange={setAll}>
            Apply to all ({remaining} more)
          </ApplyToAll>
        )}
        <div className="mt-5 flex flex-wrap justify-end gap-2">
          <button type="button" data-autofocus className={secondaryButton} onClick={() => answer("skip")}>
            Skip
          </button>
          <button type="button" className={primaryButton} onClick={() => answer("keepBoth")}>
            Keep both
          </button>
          <button type="button" className={dangerButton} onClick={() => answer("replace")}>
            Replace
          </button>
        </div>
      </div>
    </Modal>
  );
}
