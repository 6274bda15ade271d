import type { ReactNode } from "react";
import { TriangleAlert, X, type LucideIcon } from "lucide-react";
import { Modal } from "./Modal";
import { dangerButton, ErrorBox, iconButton, secondaryButton } from "./ui";

interface DangerDialogProps {
  // The title's element id, for the dialog's label.
  titleId: string;
  title: string;
  icon?: LucideIcon;
  subtitle?: string;
  // The red notice: what is lost.
  warning: ReactNode;
  // What the user gives before the button unlocks (a typed phrase, the master password).
  children?: ReactNode;
  allowed: boolean;
  busy: boolean;
  error: string;
  confirmText: string;
  busyText: string;
  onConfirm: () => void;
  onClose: () => void;
  footer?: ReactNode;
  className?: string;
}

// The confirmation before an action that destroys data: a warning, what must be typed, and a red button that
// stays off until it is; Escape and Cancel do nothing while the action runs.
export function DangerDialog(props: DangerDialogProps) {
  const {
    titleId,
    title,
    icon: Icon = TriangleAlert,
    subtitle,
    warning,
    children,
    allowed,
    busy,
    error,
    onClose,
  } = props;
  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy={titleId} className={`max-w-lg ${props.className ?? ""}`}>
      <form
        className="scrollbar-thin relative max-h-[85vh] space-y-4 overflow-y-auto p-6"
        onSubmit={(event) => {
          event.preventDefault();
          if (allowed && !busy) props.onConfirm();
        }}
      >
        <div className="flex items-start gap-3">
          <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-red-500/10 text-red-500">
            <Icon size={20} />
          </div>
          <div className="flex-1 pr-8">
            <h2 id={titleId} className="text-base font-semibold text-primary">
              {title}
            </h2>
            {subtitle && <p className="text-xs text-tertiary">{subtitle}</p>}
          </div>
        </div>
        <div className="rounded-lg border border-red-500/30 bg-red-500/10 px-4 py-3 text-sm text-red-700 dark:text-red-300">
          {warning}
        </div>
        {children}
        <ErrorBox message={error} />
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onClose} disabled={busy} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={!allowed || busy} className={dangerButton}>
            {busy ? props.busyText : props.confirmText}
          </button>
        </div>
        {props.footer}
        {/* Last in the tab order: the focus opens on what must be typed. */}
        <button
          type="button"
          aria-label="Close"
          title="Close"
          onClick={onClose}
          disabled={busy}
          className={`${iconButton} absolute top-5 right-5 h-8 w-8`}
        >
          <X size={18} />
        </button>
      </form>
    </Modal>
  );
}
