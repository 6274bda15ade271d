import { useState } from "react";
import { RotateCcw } from "lucide-react";
import { Modal } from "../../components/Modal";
import { dangerButton, ErrorBox, secondaryButton } from "../../components/ui";
import { useFormAction } from "../../hooks/useFormAction";
import { confirmationPhrase, phraseMatches, type ProfileMetadata } from "../../lib/profiles";
import { ConfirmPhraseField } from "./ConfirmPhraseField";

interface Props {
  profile: ProfileMetadata;
  onConfirm: () => Promise<void>;
  onClose: () => void;
}

// A forgotten master password cannot be recovered: the reset removes the profile with everything it holds,
// and a new profile with a new master password is set up afterwards.
export function ResetDialog({ profile, onConfirm, onClose }: Props) {
  const [typed, setTyped] = useState("");
  const { busy, error, run } = useFormAction();
  const phrase = confirmationPhrase("reset", profile.displayName);
  const allowed = phraseMatches(typed, phrase) && !busy;

  const reset = async () => {
    if (allowed) await run(onConfirm, "Failed to reset database");
  };

  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="reset-title" className="max-w-lg">
      <form
        className="space-y-4 p-6"
        onSubmit={(event) => {
          event.preventDefault();
          void reset();
        }}
      >
        <div className="flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-red-500/10 text-red-500">
            <RotateCcw size={20} />
          </div>
          <h2 id="reset-title" className="text-lg font-semibold text-primary">
            Reset Master Password
          </h2>
        </div>
        <div className="rounded-lg border border-red-500/30 bg-red-500/10 px-4 py-3 text-sm text-red-700 dark:text-red-300">
          <p className="font-semibold">⚠️ Warning: This action cannot be undone!</p>
          <p className="mt-1">
            Resetting your master password will delete all saved servers and credentials. You will need to set up a new
            master password and re-add all your servers.
          </p>
        </div>
        <p className="text-sm text-secondary">Are you sure you want to continue?</p>
        <ConfirmPhraseField id="reset-phrase" phrase={phrase} value={typed} onChange={setTyped} />
        <ErrorBox message={error} />
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onClose} disabled={busy} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={!allowed} className={dangerButton}>
            {busy ? "Resetting..." : "Reset Database"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
