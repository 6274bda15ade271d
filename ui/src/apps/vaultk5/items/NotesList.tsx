import { useCallback, useEffect, useMemo, useState } from "react";
import { FileText, Pen, Plus, Search, Trash2 } from "lucide-react";
import type { VaultNote } from "../../../lib/contract/records";
import { plural } from "../../../lib/format";
import { loadNotes, removeNote } from "../../../store/vault";
import { plainText } from "../noteText";
import { useVaultChanges } from "../changes";
import { DeletePrompt } from "../Prompt";
import { openNote } from "../tabs";
import { EmptyState, Loading, localDate, rowAction, searchField, smallButton } from "./common";

interface Props {
  workspaceId: string;
  projectId: string;
}

export function NotesList({ workspaceId, projectId }: Props) {
  const [notes, setNotes] = useState<VaultNote[] | null>(null);
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<VaultNote | null>(null);

  const load = useCallback(
    () => loadNotes(projectId).then((loaded) => setNotes((current) => loaded ?? current ?? [])),
    [projectId],
  );

  useEffect(() => {
    void load();
  }, [load]);
  useVaultChanges(projectId, load);

  // Plain text once per load, not per keystroke.
  const texts = useMemo(() => new Map((notes ?? []).map((note) => [note.id, plainText(note.content ?? "")])), [notes]);

  const remove = (note: VaultNote) => removeNote(note);

  if (notes === null) return <Loading text="Loading notes..." />;
  const needle = search.toLowerCase();
  const shown = search
    ? notes.filter(
        (note) => note.title.toLowerCase().includes(needle) || (note.content ?? "").toLowerCase().includes(needle),
      )
    : notes;
  const create = () => openNote(workspaceId);

  return (
    <section aria-label="All Notes" className="flex h-full flex-col">
      <header className="flex flex-wrap items-center gap-3 border-b border-default px-5 py-3">
        <FileText size={20} className="text-accent" />
        <div className="mr-auto">
          <p className="text-xs font-semibold tracking-wide text-tertiary uppercase">All Notes</p>
          <p className="text-sm text-secondary">{plural(notes.length, "note")}</p>
        </div>
        <div className="relative w-64">
          <Search size={16} className="absolute top-1/2 left-3 -translate-y-1/2 text-tertiary" />
          <input
            className={searchField}
            placeholder="Search notes..."
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </div>
        <button type="button" onClick={create} className={smallButton}>
          <Plus size={16} />
          New Note
        </button>
      </header>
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
              <li
                key={note.id}
                data-note-id={note.id}
                onClick={() => openNote(workspaceId, note)}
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
                      openNote(workspaceId, note);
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
                      setDeleting(note);
                    }}
                  >
                    <Trash2 size={15} />
                  </button>
                </div>
                <p className="mt-1 line-clamp-2 text-sm whitespace-pre-line text-secondary">
                  {texts.get(note.id) || "No content"}
                </p>
                <p className="mt-2 text-xs text-tertiary">Updated {localDate(note.updatedAt)}</p>
              </li>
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
          onConfirm={() => void remove(deleting)}
        />
      )}
    </section>
  );
}
