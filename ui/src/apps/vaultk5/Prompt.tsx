import type { ReactNode } from "react";
import { Modal } from "../../components/Modal";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { secondaryButton } from "../../components/ui";

interface Props {
  title: string;
  children: ReactNode;
  onCancel: () => void;
  // The buttons after Cancel.
  actions: ReactNode;
}

// A question over the vault with more than one answer besides Cancel.
export function Prompt({ title, children, onCancel, actions }: Props) {
  return (
    <Modal onClose={onCancel} labelledBy="vault-prompt-title" className="max-w-md">
      <div className="p-6">
        <h2 id="vault-prompt-title" className="mb-3 text-lg font-semibold text-primary">
          {title}
        </h2>
        <div className="mb-6 text-sm leading-relaxed break-words whitespace-pre-wrap text-secondary">{children}</div>
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onCancel} className={secondaryButton}>
            Cancel
          </button>
          {actions}
        </div>
      </div>
    </Modal>
  );
}

interface DeleteProps {
  heading: string;
  name: string;
  confirmText: string;
  onConfirm: () => void;
  onCancel: () => void;
}

// Asked before an item goes.
export function DeletePrompt({ heading, name, confirmText, onConfirm, onCancel }: DeleteProps) {
  return (
    <ConfirmDialog
      title={heading}
      message={`Are you sure you want to delete "${name}"? This action cannot be undone.`}
      confirmText={confirmText}
      variant="danger"
      onConfirm={onConfirm}
      onCancel={onCancel}
    />
  );
}
