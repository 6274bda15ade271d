import { useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { Modal } from "../../../components/Modal";
import {
  ApplyToAll,
  dangerButton,
  fieldClass,
  iconButton,
  primaryButton,
  secondaryButton,
} from "../../../components/ui";
import { deleteQuestion, isPlainEntryName } from "./fileRules";
import type { FileEntry } from "../../../lib/contract/records";
import type { ConflictAnswer, ConflictQuestion } from "./transfers";

function Card({
  id,
  title,
  onClose,
  children,
}: {
  id: string;
  title: string;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <Modal onClose={onClose} labelledBy={id} className="max-w-md">
      <div className="p-6">
        <div className="mb-3 flex items-start gap-3">
          <h2 id={id} className="flex-1 pt-1 text-lg font-semibold text-primary">
            {title}
          </h2>
          <button
            type="button"
            aria-label="Close dialog"
            title="Close dialog"
            onClick={onClose}
            className={`${iconButton} h-8 w-8`}
          >
            <X size={18} />
          </button>
        </div>
        {children}
      </div>
    </Modal>
  );
}

export interface PromptRequest {
  title: string;
  text: string;
  placeholder: string;
  value: string;
  submit: (value: string) => Promise<void>;
}

// A one-line question: a name for a new folder or a renamed entry. Confirm hands over the trimmed text.
export function PromptDialog({ prompt, onClose }: { prompt: PromptRequest; onClose: () => void }) {
  const [value, setValue] = useState(prompt.value);
  const name = value.trim();
  const valid = isPlainEntryName(name);
  const submit = () => {
    if (!valid) return;
    onClose();
    void prompt.submit(name);
  };
  return (
    <Card id="file-prompt-title" title={prompt.title} onClose={onClose}>
      <label className="mb-2 block text-sm text-secondary" htmlFor="file-prompt-field">
        {prompt.text}
      </label>
      <input
        id="file-prompt-field"
        data-autofocus
        className={fieldClass}
        placeholder={prompt.placeholder}
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && submit()}
      />
      {name && !valid && (
        <p className="mt-1 text-xs text-red-500">A name cannot be "." or ".." or contain "/" or "\"</p>
      )}
      <div className="mt-5 flex justify-end gap-3">
        <button type="button" className={secondaryButton} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className={primaryButton} disabled={!valid} onClick={submit}>
          Confirm
        </button>
      </div>
    </Card>
  );
}

// `inside`: how many entries the selected folders hold, counted before asking.
export function DeleteConfirmDialog({
  entries,
  inside,
  onConfirm,
  onCancel,
}: {
  entries: FileEntry[];
  inside: number;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const names = entries.map((e) => e.name);
  const question = deleteQuestion(names.length, entries.filter((e) => e.is_directory).length, inside);
  return (
    <Card id="delete-confirm-title" title="Confirm Delete" onClose={onCancel}>
      <p className="text-sm leading-relaxed text-secondary">{question.message}</p>
      <ul
        data-delete-names
        className="scrollbar-thin my-3 max-h-40 overflow-auto rounded-lg bg-secondary px-3 py-2 font-mono text-xs text-primary"
      >
        {names.map((name) => (
          <li key={name} className="truncate">
            {name}
          </li>
        ))}
      </ul>
      <div className="flex justify-end gap-3">
        <button type="button" data-autofocus className={secondaryButton} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className={dangerButton} onClick={onConfirm}>
          {question.confirmText}
        </button>
      </div>
    </Card>
  );
}

// The destination of a transfer exists (or a partial download is left): the user decides, never the page.
export function ConflictDialog({
  question,
  onAnswer,
}: {
  question: ConflictQuestion;
  onAnswer: (answer: ConflictAnswer) => void;
}) {
  const [all, setAll] = useState(false);
  const where = question.direction === "download" ? "the local folder" : "the remote folder";
  const answer = (choice: ConflictAnswer["choice"]) => onAnswer({ choice, all });
  const text = question.exists
    ? `"${question.name}" already exists in ${where}.`
    : `A partial download of "${question.name}" is left in ${where} from an earlier run.`;
  return (
    <Card
      id="conflict-title"
      title={question.isDirectory ? "Folder Already Exists" : "File Already Exists"}
      onClose={() => answer("skip")}
    >
      <p className="text-sm leading-relaxed text-secondary">{text}</p>
      <p className="mt-1 text-xs text-tertiary">Rename keeps both: the new copy is saved as "{question.renameTo}".</p>
      {question.offerAll && (
        <ApplyToAll checked={all} onChange={setAll}>
          Apply to all
        </ApplyToAll>
      )}
      <div className="mt-5 flex flex-wrap justify-end gap-2">
        <button type="button" data-autofocus className={secondaryButton} onClick={() => answer("skip")}>
          Skip
        </button>
        <button type="button" className={secondaryButton} onClick={() => answer("rename")}>
          Rename
        </button>
        {question.canResume && (
          <button type="button" className={primaryButton} onClick={() => answer("resume")}>
            Resume
          </button>
        )}
        <button type="button" className={dangerButton} onClick={() => answer("overwrite")}>
          Overwrite
        </button>
      </div>
    </Card>
  );
}
