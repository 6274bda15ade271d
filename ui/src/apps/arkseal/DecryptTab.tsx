import { Loader2, LockOpen, X } from "lucide-react";
import { primaryButton, secondaryButton } from "../../components/ui";
import { DoneCard } from "./Card";
import { ConflictDialog } from "./ConflictDialog";
import { DecryptFields } from "./DecryptFields";
import { useDecrypt } from "./useDecrypt";

export function DecryptTab() {
  const { fields, busy, done, question, proceed, answer, cancelQuestion, clear } = useDecrypt();
  return (
    <div className="flex flex-col gap-4">
      <DecryptFields fields={fields} />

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
              {fields.output || "Same directory as source"}
            </dd>
          </dl>
        </DoneCard>
      )}
      {question && <ConflictDialog key={question.at} question={question} onAnswer={answer} onCancel={cancelQuestion} />}
    </div>
  );
}
