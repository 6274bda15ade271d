import { Archive, ClipboardPaste, Folder, FolderOpen, KeyRound, Loader2, LockOpen, X } from "lucide-react";
import { useState } from "react";
import { Modal } from "../../components/Modal";
import { primaryButton, secondaryButton } from "../../components/ui";
import { archive } from "../../lib/api/archive";
import type { ConflictChoice } from "../../lib/contract/commands";
import { shell, type OpenDialogOptions } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { Card, DoneCard, PathField } from "./Card";
import { CONTAINER_FILTER, pickedPaths } from "./paths";

interface Question {
  taken: string[];
  at: number;
  choices: Record<string, ConflictChoice>;
}

const CHOICES: { choice: ConflictChoice; label: string }[] = [
  { choice: "overwrite", label: "Overwrite" },
  { choice: "skip", label: "Skip" },
  { choice: "rename", label: "Rename" },
];

// One taken path at a time; "apply to all" answers the rest the same way.
function ConflictDialog({
  question,
  onAnswer,
  onCancel,
}: {
  question: Question;
  onAnswer: (choice: ConflictChoice, all: boolean) => void;
  onCancel: () => void;
}) {
  const [all, setAll] = useState(false);
  const remaining = question.taken.length - question.at;
  return (
    <Modal onClose={onCancel} labelledBy="conflict-title" className="max-w-lg">
      <div className="p-6">
        <h2 id="conflict-title" className="mb-2 text-lg font-semibold text-primary">
          File Already Exists
        </h2>
        <p className="mb-4 text-sm break-all whitespace-pre-wrap text-secondary">
          "{question.taken[question.at]}" already exists in the destination.
        </p>
        {remaining > 1 && (
          <label className="mb-4 flex items-center gap-2 text-sm text-secondary">
            <input type="checkbox" checked={all} onChange={(event) => setAll(event.target.checked)} />
            Apply to all {remaining} remaining files
          </label>
        )}
        <div className="flex flex-wrap justify-end gap-3">
          <button type="button" onClick={onCancel} className={secondaryButton}>
            Cancel
          </button>
          {CHOICES.map(({ choice, label }) => (
            <button
              key={choice}
              type="button"
              data-autofocus={choice === "skip" || undefined}
              onClick={() => onAnswer(choice, all)}
              className={choice === "skip" ? primaryButton : secondaryButton}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
    </Modal>
  );
}

export function DecryptTab() {
  const [container, setContainer] = useState("");
  const [output, setOutput] = useState("");
  const [recoveryKey, setRecoveryKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const [question, setQuestion] = useState<Question | null>(null);

  const pick = (options: OpenDialogOptions, set: (path: string) => void) => async () => {
    try {
      const [path] = pickedPaths(await shell.dialog.open(options));
      if (path) set(path);
    } catch (error) {
      toast("error", `Failed to open dialog: ${errorText(error)}`);
    }
  };

  const paste = async () => {
    try {
      setRecoveryKey((await shell.clipboard.readText()) ?? "");
    } catch {
      toast("error", "Failed to read clipboard");
    }
  };

  const proceed = async () => {
    if (!container) return toast("error", "Please select an archive to decrypt");
    if (!recoveryKey) return toast("error", "Please enter the recovery key");
    setBusy(true);
    setDone(false);
    try {
      // Files already in the destination are asked about before anything is written.
      const taken = await archive.conflicts(container, output === "" ? null : output, recoveryKey);
      if (taken.length > 0) {
        setQuestion({ taken, at: 0, choices: {} });
        setBusy(false);
        return;
      }
    } catch (error) {
      toast("error", `Decryption failed: ${errorText(error)}`);
      setBusy(false);
      return;
    }
    await extract({});
  };

  const extract = async (choices: Record<string, ConflictChoice>) => {
    setBusy(true);
    try {
      // The key goes as typed: the core reads it with or without dashes, in either case.
      await archive.open(container, output === "" ? null : output, recoveryKey, choices);
      setDone(true);
      toast("success", "Decryption complete!");
    } catch (error) {
      toast("error", `Decryption failed: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const answer = (choice: ConflictChoice, all: boolean) => {
    if (!question) return;
    const choices = { ...question.choices };
    const upTo = all ? question.taken.length : question.at + 1;
    for (let i = question.at; i < upTo; i++) choices[question.taken[i]] = choice;
    if (upTo < question.taken.length) return setQuestion({ ...question, at: upTo, choices });
    setQuestion(null);
    void extract(choices);
  };

  const clear = () => {
    setContainer("");
    setOutput("");
    setRecoveryKey("");
    setDone(false);
  };

  const iconOnly = `${secondaryButton} px-3`;
  return (
    <div className="flex flex-col gap-4">
      <Card title="Archive" icon={Archive}>
        <PathField
          id="arkseal-container"
          value={container}
          placeholder="Choose archive..."
          onChange={setContainer}
          button={
            <button
              type="button"
              aria-label="Choose container"
              className={iconOnly}
              onClick={pick({ filters: CONTAINER_FILTER }, setContainer)}
            >
              <FolderOpen size={16} />
            </button>
          }
        />
      </Card>
      <Card title="Recovery Key" icon={KeyRound}>
        <PathField
          id="arkseal-key"
          value={recoveryKey}
          placeholder="Enter recovery key"
          onChange={setRecoveryKey}
          button={
            <button type="button" aria-label="Paste recovery key" className={iconOnly} onClick={() => void paste()}>
              <ClipboardPaste size={16} />
            </button>
          }
        />
      </Card>
      <Card title="Extract To" icon={Folder}>
        <PathField
          id="arkseal-extract"
          value={output}
          placeholder="Extraction path (optional)"
          onChange={setOutput}
          button={
            <button
              type="button"
              aria-label="Choose extraction folder"
              className={iconOnly}
              onClick={pick({ directory: true }, setOutput)}
            >
              <FolderOpen size={16} />
            </button>
          }
        />
      </Card>

      <div className="flex gap-3">
        <button type="button" className={`${primaryButton} flex-1`} disabled={busy} onClick={() => void proceed()}>
          {busy ? <Loader2 size={16} className="animate-spin" /> : <LockOpen size={16} />}
          {busy ? "Extracting..." : "Proceed"}
        </button>
        <button type="button" className={secondaryButton} disabled={busy} onClick={clear}>
          <X size={16} /> Clear
        </button>
      </div>

      {done && (
        <DoneCard label="Decryption result" title="Extraction Complete">
          <dl className="mt-3 text-sm">
            <dt className="text-xs font-semibold uppercase tracking-wide text-secondary">Extracted To</dt>
            <dd data-extracted-to className="mt-1 break-all font-mono">
              {output || "Same directory as source"}
            </dd>
          </dl>
        </DoneCard>
      )}
      {question && (
        <ConflictDialog key={question.at} question={question} onAnswer={answer} onCancel={() => setQuestion(null)} />
      )}
    </div>
  );
}
