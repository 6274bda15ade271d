import { useCallback, useMemo, useState } from "react";
import type { FileEntry } from "../../../lib/contract/records";
import { log, toast } from "../../../store/appStore";
import {
  countInside,
  createFolder,
  openExternally,
  removeEntries,
  renameEntry,
  type RemoteKind,
  type RemoteSession,
} from "../../../store/files";
import type { PromptRequest } from "./FileDialogs";
import type { PaneSide } from "./FilePane";
import { EDITOR_SIZE_CAP, joinPath, opensInEditor, renamedPath, tooLargeForEditor } from "./fileRules";
import { openEditorTab } from "./openEditor";
import { transfers } from "../../../lib/api/remote";
import { errorText } from "../../../lib/errors";
import { stamp } from "../../../store/openers";
import { CANCELLED } from "../../../store/transfers";
import { runTransfers, type ConflictAnswer, type ConflictQuestion, type Direction } from "./transfers";

type Selection = Record<PaneSide, Set<string>>;
export type Removal = { side: PaneSide; entries: FileEntry[]; inside: number };
export type Conflict = { question: ConflictQuestion; resolve: (answer: ConflictAnswer) => void };

// What the two panes have selected; the file manager clears a pane's selection after its work.
export function useFileSelection() {
  const [selection, setSelection] = useState<Selection>({ remote: new Set(), local: new Set() });
  const select = useCallback(
    (side: PaneSide) => (next: Set<string>) => setSelection((s) => ({ ...s, [side]: next })),
    [],
  );
  const selectRemote = useMemo(() => select("remote"), [select]);
  const selectLocal = useMemo(() => select("local"), [select]);
  const clear = useCallback((side: PaneSide) => setSelection((s) => ({ ...s, [side]: new Set() })), []);
  return { selection, selectRemote, selectLocal, clear };
}

// The word shown over a pane while a long operation runs on it.
export function usePaneBusy() {
  const [busy, setBusy] = useState<Record<PaneSide, string | null>>({ remote: null, local: null });
  const busyWith = useCallback((side: PaneSide, text: string | null) => setBusy((b) => ({ ...b, [side]: text })), []);
  return { busy, busyWith };
}

// Where the panes are now, and how each is listed again.
export interface PanePlaces {
  folder: (side: PaneSide) => string;
  refresh: (side: PaneSide) => Promise<unknown>;
}

interface TransferSide {
  kind: RemoteKind;
  sessionId: string;
  lost: boolean;
  failed: (error: unknown) => string;
}

// Transfers between the panes, with the conflict being asked; the selection of the source pane is cleared once
// the transfers end, and both panes then show the result.
export function useFileTransfer(
  { kind, sessionId, lost, failed }: TransferSide,
  places: PanePlaces,
  clear: (side: PaneSide) => void,
) {
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const ask = (question: ConflictQuestion) =>
    new Promise<ConflictAnswer>((resolve) => setConflict({ question, resolve }));
  const answerConflict = (answer: ConflictAnswer) => {
    setConflict(null);
    conflict?.resolve(answer);
  };
  const transfer = async (direction: Direction, entries: FileEntry[], fromSelection: boolean) => {
    if (lost) {
      log("error", direction === "download" ? "Cannot download - connection lost" : "Cannot upload - connection lost");
      return;
    }
    const destDir = places.folder(direction === "download" ? "local" : "remote");
    const { errors, notes } = await runTransfers(
      kind,
      sessionId,
      entries.map((entry) => ({ direction, entry, destDir })),
      ask,
    );
    errors.forEach(failed);
    notes.forEach((note) => toast("warning", note));
    if (fromSelection) clear(direction === "download" ? "remote" : "local");
    void places.refresh("remote");
    void places.refresh("local");
  };
  return { conflict, answerConflict, transfer };
}

interface ChangeSide {
  remoteSide: RemoteSession;
  lost: boolean;
  busyWith: (side: PaneSide, text: string | null) => void;
}

// New folders, renames and deletions, with the question each asks first.
export function useFileChanges(
  { remoteSide, lost, busyWith }: ChangeSide,
  places: PanePlaces,
  clear: (side: PaneSide) => void,
) {
  const [prompt, setPrompt] = useState<PromptRequest | null>(null);
  const [removal, setRemoval] = useState<Removal | null>(null);
  const newFolder = (side: PaneSide) =>
    setPrompt({
      title: "Create New Folder",
      text: `Enter folder name for ${side} directory:`,
      placeholder: "folder-name",
      value: "",
      submit: async (name) => {
        await createFolder(remoteSide, side, joinPath(places.folder(side), name), name);
        await places.refresh(side);
      },
    });
  const rename = (side: PaneSide, entry: FileEntry) =>
    setPrompt({
      title: "Rename File",
      text: "Enter new name:",
      placeholder: "new-name",
      value: entry.name,
      submit: async (name) => {
        await renameEntry(remoteSide, side, entry, renamedPath(entry.path, name), name);
        await places.refresh(side);
      },
    });
  // Remote folders go with everything in them; the question says how many entries that is.
  const askDelete = async (side: PaneSide, entries: FileEntry[]) => {
    if (side === "local") return setRemoval({ side, entries, inside: 0 });
    if (lost) return log("error", "Cannot delete - connection lost");
    busyWith("remote", "Counting items...");
    const inside = await countInside(remoteSide, entries);
    if (inside !== null) setRemoval({ side, entries, inside });
    busyWith("remote", null);
  };
  const remove = async ({ side, entries }: Removal) => {
    setRemoval(null);
    busyWith(side, `Deleting ${entries.length} item(s)...`);
    await removeEntries(remoteSide, side, entries);
    busyWith(side, null);
    clear(side);
    await places.refresh(side);
  };
  const closePrompt = () => setPrompt(null);
  const cancelRemoval = () => setRemoval(null);
  return { prompt, closePrompt, removal, cancelRemoval, newFolder, rename, askDelete, remove };
}

interface OpenSide extends ChangeSide {
  kind: RemoteKind;
  failed: (error: unknown) => string;
  workspaceId: string;
  sessionId: string;
  // The server of a file manager opened on another server than its workspace's.
  other?: { serverId: string; serverName: string };
}

// Opening a remote file: text in the editor (built-in or configured), anything else offered for download.
export function useFileOpening(side: OpenSide) {
  const { kind, workspaceId, sessionId, other, remoteSide, failed, lost, busyWith } = side;
  const [offer, setOffer] = useState<FileEntry | null>(null);
  // The read in progress for the editor: SCP mode can wait on a slow server, so it can be cancelled.
  const [reading, setReading] = useState<string | null>(null);
  const edit = async (entry: FileEntry) => {
    if (lost) return log("error", "Cannot open file - connection lost");
    // Contents come to the page whole: a file past the cap is refused before anything is read.
    if (entry.size > EDITOR_SIZE_CAP) {
      log("warning", tooLargeForEditor(entry.name));
      toast("warning", tooLargeForEditor(entry.name));
      return;
    }
    busyWith("remote", "Opening file...");
    log("info", `Opening ${entry.name} in editor...`);
    const readId = `read-${stamp()}`;
    setReading(readId);
    try {
      await openEditorTab(kind, workspaceId, sessionId, entry.path, other, readId);
    } catch (error) {
      if (errorText(error).includes(CANCELLED)) log("info", `Opening ${entry.name} cancelled`);
      else {
        const text = failed(error);
        log("error", `Failed to open ${entry.name}: ${text}`);
        toast("error", `Failed to open ${entry.name}: ${text}`);
      }
    }
    setReading(null);
    busyWith("remote", null);
  };
  const cancelOpening = reading && kind === "sftp" ? () => void transfers.cancel(reading) : null;
  const editExternally = async (entry: FileEntry) => {
    if (lost) return log("error", "Cannot open file - connection lost");
    await openExternally(remoteSide, workspaceId, entry, (text) => busyWith("remote", text));
  };
  // A double click: text opens in the editor, anything else is offered for download.
  const openRemoteFile = (entry: FileEntry) => (opensInEditor(entry) ? void edit(entry) : setOffer(entry));
  const closeOffer = () => setOffer(null);
  return { offer, closeOffer, edit, editExternally, openRemoteFile, cancelOpening };
}
