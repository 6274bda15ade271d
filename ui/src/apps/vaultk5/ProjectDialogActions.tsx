import { secondaryButton } from "../../components/ui";

interface Props {
  // An existing project can be deleted; a new one is created.
  editing: boolean;
  busy: boolean;
  canSave: boolean;
  // The project's color, on its save button.
  color: string;
  onDelete: () => void;
  onCancel: () => void;
}

export function ProjectDialogActions({ editing, busy, canSave, color, onDelete, onCancel }: Props) {
  return (
    <div className="flex items-center gap-3 border-t border-default px-6 py-4">
      {editing && (
        <button
          type="button"
          onClick={onDelete}
          disabled={busy}
          className="rounded-lg px-3 py-2 text-sm font-medium text-red-600 hover:bg-red-500/10"
        >
          Delete
        </button>
      )}
      <div className="flex-1" />
      <button type="button" onClick={onCancel} disabled={busy} className={secondaryButton}>
        Cancel
      </button>
      <button
        type="submit"
        disabled={busy || !canSave}
        style={{ backgroundColor: color }}
        className="inline-flex items-center justify-center rounded-lg px-4 py-2.5 text-sm font-semibold text-white shadow-theme-sm transition disabled:cursor-not-allowed disabled:opacity-50"
      >
        {editing ? "Save changes" : "Create project"}
      </button>
    </div>
  );
}
