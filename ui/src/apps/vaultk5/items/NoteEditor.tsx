import { useEffect, useRef, useState } from "react";
import { FileText, Save, Trash2 } from "lucide-react";
import { dangerButton, primaryButton } from "../../../components/ui";
import { useLatest } from "../../../hooks/useLatest";
import { vaultNotes } from "../../../lib/api/vault";
import type { VaultNote } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import { vaultItemsChanged } from "../changes";
import { markupToText } from "../noteText";
import { DeletePrompt } from "../Prompt";
import { noteSavers } from "../tabs";
import { Loading } from "./common";

interface Props {
  workspaceId: string;
  tabId: string;
  projectId: string;
  // None: a new note, until its first save.
  noteId?: string;
  // Unsaved text from before the editor was last unmounted; it wins over the stored note.
  draft?: { title: string; content: string };
}

export function NoteEditor({ workspaceId, tabId, projectId, noteId, draft }: Props) {
  const addToast = useAppStore((state) => state.addToast);
  const updateVaultTab = useAppStore((state) => state.updateVaultTab);
  const removeVaultTab = useAppStore((state) => state.removeVaultTab);
  const [note, setNote] = useState<VaultNote | null>(null);
  const [loading, setLoading] = useState(Boolean(noteId) && !draft);
  const [title, setTitle] = useState(draft?.title ?? "");
  const [content, setContent] = useState(draft?.content ?? "");
  const [modified, setModified] = useState(Boolean(draft));
  const startedFromDraft = useRef(Boolean(draft));
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  // The id this editor writes to: the tab's note, or the one its first save created.
  const id = useRef(noteId);
  const busy = useRef(false);

  useEffect(() => {
    const first = id.current;
    if (!first) return;
    let live = true;
    vaultNotes.get(first).then(
      (loaded) => {
        if (!live) return;
        setNote(loaded);
        if (!startedFromDraft.current) {
          setTitle(loaded.title);
          setContent(markupToText(loaded.content ?? ""));
        }
        setLoading(false);
      },
      (failure) => {
        if (!live) return;
        addToast("error", `Failed to load note: ${errorText(failure)}`);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [addToast]);

  const edited = (changes: { title?: string; content?: string }) => {
    const next = { title, content, ...changes };
    setTitle(next.title);
    setContent(next.content);
    setModified(true);
    updateVaultTab(workspaceId, tabId, {
      isModified: true,
      draft: next,
      ...(changes.title !== undefined ? { title: changes.title || "Untitled Note" } : {}),
    });
  };

  const save = async (): Promise<boolean> => {
    if (busy.current) return false;
    const trimmed = title.trim();
    if (!trimmed) {
      addToast("error", "Please enter a note title");
      return false;
    }
    busy.current = true;
    setSaving(true);
    try {
      if (id.current) {
        setNote(await vaultNotes.update(id.current, { projectId, title: trimmed, content, pinned: note?.pinned ?? false }));
        addToast("success", "Note updated successfully");
      } else {
        const created = await vaultNotes.create({ projectId, title: trimmed, content, pinned: false });
        id.current = created.id;
        setNote(created);
        updateVaultTab(workspaceId, tabId, { title: trimmed, noteId: created.id });
        addToast("success", "Note created successfully");
      }
      setModified(false);
      updateVaultTab(workspaceId, tabId, { isModified: false, draft: undefined });
      vaultItemsChanged(projectId);
      return true;
    } catch (failure) {
      addToast("error", `Failed to save note: ${errorText(failure)}`);
      return false;
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  // The frame's unsaved-changes prompt saves through the same path as the button.
  const saveRef = useLatest(save);
  useEffect(() => {
    noteSavers.set(tabId, () => saveRef.current());
    return () => {
      noteSavers.delete(tabId);
    };
  }, [tabId, saveRef]);

  const remove = async () => {
    if (!id.current) return;
    try {
      await vaultNotes.remove(id.current);
      addToast("success", "Note deleted successfully");
      removeVaultTab(workspaceId, tabId);
      vaultItemsChanged(projectId);
    } catch (failure) {
      addToast("error", `Failed to delete note: ${errorText(failure)}`);
    }
  };

  if (loading) return <Loading text="Loading note..." />;
  return (
    <section
      aria-label="Note editor"
      className="flex h-full flex-col"
      onKeyDown={(event) => {
        // Ctrl+S saves the note the focus is in.
        if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "s") {
          event.preventDefault();
          if (modified) void save();
        }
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
        {(note?.id ?? noteId) && (
          <button type="button" onClick={() => setDeleting(true)} className={`${dangerButton} py-2`}>
            <Trash2 size={16} />
            Delete
          </button>
        )}
        <button type="button" onClick={() => void save()} disabled={saving || !modified} className={`${primaryButton} py-2`}>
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
