import { Pen, Trash2 } from "lucide-react";
import type { VaultNote } from "../../../lib/contract/records";
import { localDate, rowAction } from "./common";

interface Props {
  note: VaultNote;
  // The note's content as plain text.
  text: string;
  onOpen: () => void;
  onDelete: () => void;
}

// One note of the notes tab: a click anywhere opens it.
export function NoteCard({ note, text, onOpen, onDelete }: Props) {
  return (
    <li
      data-note-id={note.id}
      onClick={onOpen}
      className="group cursor-pointer rounded-xl border border-default bg-primary p-4 transition hover:border-accent"
    >
      <div className="flex items-start gap-2">
        <p className="min-w-0 flex-1 truncate text-sm font-semibold text-primary">{note.title}</p>
        <button
          type="button"
          title="Edit"
          aria-label="Edit"
          className={rowAction}
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          <Pen size={15} />
        </button>
        <button
          type="button"
          title="Delete"
          aria-label="Delete"
          className={rowAction}
          onClick={(event) => {
            event.stopPropagation();
            onDelete();
          }}
        >
          <Trash2 size={15} />
        </button>
      </div>
      <p className="mt-1 line-clamp-2 text-sm whitespace-pre-line text-secondary">{text || "No content"}</p>
      <p className="mt-2 text-xs text-tertiary">Updated {localDate(note.updatedAt)}</p>
    </li>
  );
}
