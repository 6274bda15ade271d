import { useEffect, useReducer, useRef, useState } from "react";
import { useLatest } from "../../../hooks/useLatest";
import { toast, useAppStore } from "../../../store/appStore";
import { deleteNote, loadNote, saveNote } from "../../../store/vault";
import { noteSavers } from "../tabs";
import { initialNoteEditor, noteEditorReducer } from "./noteEditorState";

export interface NoteTabProps {
  workspaceId: string;
  tabId: string;
  projectId: string;
  // None: a new note, until its first save.
  noteId?: string;
  // Unsaved text from before the editor was last unmounted; it wins over the stored note.
  draft?: { title: string; content: string };
}

// A note tab's text, its load, its save (also reachable from the frame's unsaved-changes prompt) and delete.
export function useNoteEditor({ workspaceId, tabId, projectId, noteId, draft }: NoteTabProps) {
  const updateVaultTab = useAppStore((state) => state.updateVaultTab);
  const [state, dispatch] = useReducer(noteEditorReducer, undefined, () => initialNoteEditor(noteId, draft));
  const [saving, setSaving] = useState(false);
  // The id this editor writes to: the tab's note, or the one its first save created.
  const id = useRef(noteId);
  const busy = useRef(false);

  useEffect(() => {
    const first = id.current;
    if (!first) return;
    let live = true;
    void loadNote(first).then((note) => {
      if (live) dispatch({ type: "loaded", note });
    });
    return () => {
      live = false;
    };
  }, []);

  const edited = (changes: { title?: string; content?: string }) => {
    const next = { title: state.title, content: state.content, ...changes };
    dispatch({ type: "edited", ...next });
    updateVaultTab(workspaceId, tabId, {
      isModified: true,
      draft: next,
      ...(changes.title !== undefined ? { title: changes.title || "Untitled Note" } : {}),
    });
  };

  const save = async (): Promise<boolean> => {
    if (busy.current) return false;
    const title = state.title.trim();
    if (!title) {
      toast("error", "Please enter a note title");
      return false;
    }
    busy.current = true;
    setSaving(true);
    try {
      const pinned = state.note?.pinned ?? false;
      const saved = await saveNote({ workspaceId, tabId }, id.current, {
        projectId,
        title,
        content: state.content,
        pinned,
      });
      if (!saved) return false;
      id.current = saved.id;
      dispatch({ type: "saved", note: saved });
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

  return { ...state, saving, edited, save, remove };
}
