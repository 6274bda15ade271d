import type { ReactNode } from "react";
import { Modal } from "./Modal";
import { secondaryButton } from "./ui";

interface Props {
  titleId: string;
  title: string;
  children: ReactNode;
  onCancel: () => void;
  // The buttons after Cancel.
  actions: ReactNode;
}

// A question with its own answers besides Cancel (where ConfirmDialog's single confirm button is not enough).
export function Prompt({ titleId, title, children, onCancel, actions }: Props) {
  return (
    <Modal onClose={onCancel} labelledBy={titleId} className="max-w-md">
      <div className="p-6">
        <h2 id={titleId} className="mb-3 text-lg font-semibold text-primary">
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
