import { useCallback, useMemo, useState } from "react";
import { FileText } from "lucide-react";
import type { VaultNote } from "../../../lib/contract/records";
import { plural } from "../../../lib/format";
import { loadNotes, removeNote } from "../../../store/vault";
import { plainText } from "../noteText";
import { DeletePrompt } from "../Prompt";
import { openNote } from "../tabs";
import { useProjectList } from "../useProjectList";
import { EmptyState, Loading, smallButton } from "./common";
import { ListHeader } from "./ListHeader";
import { NoteCard } from "./NoteCard";

interface Props {
  workspaceId: string;
  projectId: string;
}

function searched(notes: VaultNote[], search: string): VaultNote[] {
  const needle = search.toLowerCase();
  return notes.filter(
    (note) => note.title.toLowerCase().includes(needle) || (note.content ?? "").toLowerCase().includes(needle),
  );
}

export function NotesList({ workspaceId, projectId }: Props) {
  const fetch = useCallback(() => loadNotes(projectId), [projectId]);
  const notes = useProjectList(projectId, projectId, fetch);
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<VaultNote | null>(null);

  // Plain text once per load, not per keystroke.
  const texts = useMemo(() => new Map((notes ?? []).map((note) => [note.id, plainText(note.content ?? "")])), [notes]);

  if (notes === null) return <Loading text="Loading notes..." />;
  const shown = search ? searched(notes, search) : notes;
  const create = () => openNote(workspaceId);

  return (
    <section aria-label="All Notes" className="flex h-full flex-col">
      <ListHeader
        icon={FileText}
        heading="All Notes"
        count={plural(notes.length, "note")}
        searchPlaceholder="Search notes..."
        search={search}
        onSearch={setSearch}
        newLabel="New Note"
        onCreate={create}
      />
      <div className="scrollbar-thin min-h-0 flex-1 overflow-y-auto p-4">
        {shown.length === 0 ? (
          search ? (
            <EmptyState icon={FileText} heading="No results found" line="No notes match your search" />
          ) : (
            <EmptyState icon={FileText} heading="No notes yet" line="Create your first note to get started">
              <button type="button" onClick={create} className={`${smallButton} mt-3`}>
                Create Note
              </button>
            </EmptyState>
          )
        ) : (
          <ul className="grid gap-3 md:grid-cols-2">
            {shown.map((note) => (
              <NoteCard
                key={note.id}
                note={note}
                text={texts.get(note.id) ?? ""}
                onOpen={() => openNote(workspaceId, note)}
                onDelete={() => setDeleting(note)}
              />
            ))}
          </ul>
        )}
      </div>
      {deleting && (
        <DeletePrompt
          heading="Delete Note?"
          name={deleting.title}
          confirmText="Delete"
          onCancel={() => setDeleting(null)}
          onConfirm={() => void removeNote(deleting)}
        />
      )}
    </section>
  );
}
