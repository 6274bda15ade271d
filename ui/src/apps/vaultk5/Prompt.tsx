import { ConfirmDialog } from "../../components/ConfirmDialog";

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
