import { useEffect, useRef, useState } from "react";
import { FileText, Save, Trash2 } from "lucide-react";
import { dangerButton, primaryButton } from "../../../components/ui";
import { useLatest } from "../../../hooks/useLatest";
import type { VaultNote } from "../../../lib/contract/records";
import { toast, useAppStore } from "../../../store/appStore";
import { deleteNote, loadNote, saveNote } from "../../../store/vault";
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
  const updateVaultTab = useAppStore((state) => state.updateVaultTab);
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
    void loadNote(first).then((loaded) => {
      if (!live) return;
      if (loaded) {
        setNote(loaded);
        if (!startedFromDraft.current) {
          setTitle(loaded.title);
          setContent(markupToText(loaded.content ?? ""));
        }
      }
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, []);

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
      toast("error", "Please enter a note title");
      return false;
    }
    busy.current = true;
    setSaving(true);
    try {
      const saved = await saveNote({ workspaceId, tabId }, id.current, {
        projectId,
        title: trimmed,
        content,
        pinned: note?.pinned ?? false,
      });
      if (!saved) return false;
      id.current = saved.id;
      setNote(saved);
      setModified(false);
      return true;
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
    if (id.current) await deleteNote({ workspaceId, tabId }, projectId, id.current);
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
