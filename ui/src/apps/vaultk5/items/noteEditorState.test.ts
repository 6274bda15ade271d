import { describe, expect, it } from "vitest";
import type { VaultNote } from "../../../lib/contract/records";
import { initialNoteEditor, noteEditorReducer, type NoteEditorState } from "./noteEditorState";

const stored: VaultNote = {
  id: "n1",
  projectId: "p1",
  title: "Runbook",
  content: "restart web",
  pinned: false,
  createdAt: "2026-01-01",
  updatedAt: "2026-01-01",
};
const draft = { title: "Runbook v2", content: "restart db" };

describe("note editor state", () => {
  it.each<[string, NoteEditorState, Partial<NoteEditorState>]>([
    ["a new note", initialNoteEditor(), { loading: false, title: "", modified: false }],
    ["a stored note loads first", initialNoteEditor("n1"), { loading: true, modified: false }],
    ["a draft shows at once, unsaved", initialNoteEditor("n1", draft), { loading: false, ...draft, modified: true }],
  ])("opens %s", (_case, state, expected) => {
    expect(state).toMatchObject(expected);
  });

  it("shows the stored note once it loads", () => {
    const state = noteEditorReducer(initialNoteEditor("n1"), { type: "loaded", note: stored });
    expect(state).toMatchObject({ note: stored, loading: false, title: "Runbook", content: "restart web" });
  });

  it("keeps the draft's text over the stored note", () => {
    const state = noteEditorReducer(initialNoteEditor("n1", draft), { type: "loaded", note: stored });
    expect(state).toMatchObject({ note: stored, ...draft, modified: true });
  });

  it("stops loading, empty, when the note could not load", () => {
    const state = noteEditorReducer(initialNoteEditor("n1"), { type: "loaded", note: null });
    expect(state).toMatchObject({ note: null, loading: false, title: "" });
  });

  it("is modified by an edit until it is saved", () => {
    const edited = noteEditorReducer(initialNoteEditor(), { type: "edited", title: "New", content: "x" });
    expect(edited).toMatchObject({ title: "New", content: "x", modified: true });
    const saved = noteEditorReducer(edited, { type: "saved", note: { ...stored, title: "New" } });
    expect(saved).toMatchObject({ title: "New", content: "x", modified: false, note: { id: "n1" } });
  });
});
