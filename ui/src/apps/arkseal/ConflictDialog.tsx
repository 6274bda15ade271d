import { useState } from "react";
import { Modal } from "../../components/Modal";
import { primaryButton, secondaryButton } from "../../components/ui";
import type { ConflictChoice } from "../../lib/contract/commands";
import type { ConflictQuestion } from "./conflictQuestion";

const CHOICES: { choice: ConflictChoice; label: string }[] = [
  { choice: "overwrite", label: "Overwrite" },
  { choice: "skip", label: "Skip" },
  { choice: "rename", label: "Rename" },
];

// One taken path at a time; "apply to all" answers the rest the same way.
export function ConflictDialog({
  question,
  onAnswer,
  onCancel,
}: {
  question: ConflictQuestion;
  onAnswer: (choice: ConflictChoice, all: boolean) => void;
  onCancel: () => void;
}) {
  const [all, setAll] = useState(false);
  const remaining = question.taken.length - question.at;
  return (
    <Modal onClose={onCancel} labelledBy="conflict-title" className="max-w-lg">
      <div className="p-6">
        <h2 id="conflict-title" className="mb-2 text-lg font-semibold text-primary">
          File Already Exists
        </h2>
        <p className="mb-4 text-sm break-all whitespace-pre-wrap text-secondary">
          "{question.taken[question.at]}" already exists in the destination.
        </p>
        {remaining > 1 && (
          <label className="mb-4 flex items-center gap-2 text-sm text-secondary">
            <input type="checkbox" checked={all} onChange={(event) => setAll(event.target.checked)} />
            Apply to all {remaining} remaining files
          </label>
        )}
        <div className="flex flex-wrap justify-end gap-3">
          <button type="button" onClick={onCancel} className={secondaryButton}>
            Cancel
          </button>
          {CHOICES.map(({ choice, label }) => (
            <button
              key={choice}
              type="button"
              data-autofocus={choice === "skip" || undefined}
              onClick={() => onAnswer(choice, all)}
              className={choice === "skip" ? primaryButton : secondaryButton}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
    </Modal>
  );
}
