import type { VaultNote } from "../../../lib/contract/records";
import { markupToText } from "../noteText";

// What a note editor holds: the note as last loaded or saved, and the title and content being edited.
export interface NoteEditorState {
  note: VaultNote | null;
  loading: boolean;
  title: string;
  content: string;
  modified: boolean;
  // Unsaved text from before the editor was last unmounted wins over the stored note.
  fromDraft: boolean;
}

export type NoteEditorAction =
  | { type: "loaded"; note: VaultNote | null }
  | { type: "edited"; title: string; content: string }
  | { type: "saved"; note: VaultNote };

export function initialNoteEditor(noteId?: string, draft?: { title: string; content: string }): NoteEditorState {
  return {
    note: null,
    loading: Boolean(noteId) && !draft,
    title: draft?.title ?? "",
    content: draft?.content ?? "",
    modified: Boolean(draft),
    fromDraft: Boolean(draft),
  };
}

export function noteEditorReducer(state: NoteEditorState, action: NoteEditorAction): NoteEditorState {
  switch (action.type) {
    case "loaded": {
      const { note } = action;
      if (!note) return { ...state, loading: false };
      if (state.fromDraft) return { ...state, note, loading: false };
      return { ...state, note, loading: false, title: note.title, content: markupToText(note.content ?? "") };
    }
    case "edited":
      return { ...state, title: action.title, content: action.content, modified: true };
    case "saved":
      return { ...state, note: action.note, modified: false };
  }
}
