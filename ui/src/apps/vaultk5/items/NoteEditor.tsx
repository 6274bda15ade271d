import { useState } from "react";
import { FileText, Save, Trash2 } from "lucide-react";
import { dangerButton, primaryButton } from "../../../components/ui";
import { DeletePrompt } from "../Prompt";
import { Loading } from "./common";
import { useNoteEditor, type NoteTabProps } from "./useNoteEditor";

// Ctrl+S, and nothing more: saves the note the focus is in.
const isSaveKey = (event: React.KeyboardEvent) =>
  (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "s";

export function NoteEditor(props: NoteTabProps) {
  const { note, loading, title, content, modified, saving, edited, save, remove } = useNoteEditor(props);
  const [deleting, setDeleting] = useState(false);

  if (loading) return <Loading text="Loading note..." />;
  return (
    <section
      aria-label="Note editor"
      className="flex h-full flex-col"
      onKeyDown={(event) => {
        if (!isSaveKey(event)) return;
        event.preventDefault();
        if (modified) void save();
      }}
    >
      <header className="flex items-center gap-3 border-b border-default px-5 py-3">
        <FileText size={20} className="shrink-0 text-accent" />
        <input
          aria-label="Note title"
          placeholder="Note title..."
          className="min-w-0 flex-1 bg-transparent text-lg font-semibold text-primary outline-none"
          value={title}
          onChange={(event) => edited({ title: event.target.value })}
        />
        {(note?.id ?? props.noteId) && (
          <button type="button" onClick={() => setDeleting(true)} className={`${dangerButton} py-2`}>
            <Trash2 size={16} />
            Delete
          </button>
        )}
        <button
          type="button"
          onClick={() => void save()}
          disabled={saving || !modified}
          className={`${primaryButton} py-2`}
        >
          <Save size={16} />
          {saving ? "Saving..." : "Save"}
        </button>
      </header>
      <textarea
        aria-label="Note content"
        placeholder="Start typing your note here..."
        className="scrollbar-thin min-h-0 flex-1 resize-none bg-primary p-5 font-mono text-sm leading-relaxed text-primary outline-none"
        value={content}
        onChange={(event) => edited({ content: event.target.value })}
      />
      {deleting && (
        <DeletePrompt
          heading="Delete Note?"
          name={title || "Untitled Note"}
          confirmText="Delete Note"
          onCancel={() => setDeleting(false)}
          onConfirm={() => void remove()}
        />
      )}
    </section>
  );
}
