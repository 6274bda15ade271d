import { TriangleAlert, X } from "lucide-react";
import { Modal } from "./Modal";
import { dangerButton, iconButton, infoButton, secondaryButton, warningButton } from "./ui";

export type ConfirmVariant = "danger" | "warning" | "info";

interface ConfirmDialogProps {
  title: string;
  message: string;
  confirmText?: string;
  cancelText?: string;
  variant?: ConfirmVariant;
  onConfirm: () => void;
  onCancel: () => void;
  // Enter anywhere confirms, as the confirm button does.
  confirmOnEnter?: boolean;
}

const ICON_TINT: Record<ConfirmVariant, string> = {
  danger: "bg-red-500/10 text-red-500",
  warning: "bg-amber-500/10 text-amber-500",
  info: "bg-blue-500/10 text-blue-500",
};

const CONFIRM_BUTTON: Record<ConfirmVariant, string> = {
  danger: dangerButton,
  warning: warningButton,
  info: infoButton,
};

export function ConfirmDialog({
  title,
  message,
  confirmText = "Confirm",
  cancelText = "Cancel",
  variant = "warning",
  onConfirm,
  onCancel,
  confirmOnEnter = false,
}: ConfirmDialogProps) {
  const confirm = () => {
    onConfirm();
    onCancel();
  };
  return (
    <Modal onClose={onCancel} labelledBy="confirm-dialog-title" className="max-w-md">
      <div
        className="p-6"
        onKeyDown={(event) => {
          if (confirmOnEnter && event.key === "Enter") {
            event.preventDefault();
            confirm();
          }
        }}
      >
        <div className="mb-4 flex items-start gap-3">
          <div className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-xl ${ICON_TINT[variant]}`}>
            <TriangleAlert size={20} />
          </div>
          <h2 id="confirm-dialog-title" className="flex-1 pt-2 text-lg font-semibold text-primary">
            {title}
          </h2>
          <button
            type="button"
            aria-label="Close dialog"
            title="Close dialog"
            onClick={onCancel}
            className={`${iconButton} h-8 w-8`}
          >
            <X size={18} />
          </button>
        </div>
        <p className="mb-6 text-sm leading-relaxed whitespace-pre-wrap text-secondary">{message}</p>
        <div className="flex justify-end gap-3">
          {/* The focus starts on the safe answer where the action destroys something, else on the action. */}
          <button
            type="button"
            onClick={onCancel}
            className={secondaryButton}
            data-autofocus={variant === "danger" || undefined}
          >
            {cancelText}
          </button>
          <button
            type="button"
            onClick={confirm}
            className={CONFIRM_BUTTON[variant]}
            data-autofocus={variant !== "danger" || undefined}
          >
            {confirmText}
          </button>
        </div>
      </div>
    </Modal>
  );
}
