import { useState } from "react";
import { TriangleAlert, X } from "lucide-react";
import { Modal } from "../../components/Modal";
import { Field } from "../../components/Field";
import { dangerButton, ErrorBox, iconButton, KeyHint, secondaryButton } from "../../components/ui";
import { useFormAction, type FormWork } from "../../hooks/useFormAction";
import { confirmationPhrase, phraseMatches, type ProfileMetadata } from "../../lib/profiles";
import { ConfirmPhraseField } from "./ConfirmPhraseField";

interface Props {
  profile: ProfileMetadata;
  // Answers the text of a fault it found (a wrong password); a rejection is shown as a failed deletion.
  onConfirm: (password: string) => ReturnType<FormWork>;
  onClose: () => void;
}

const LOSSES = [
  "All saved servers and connections",
  "All folders and organization",
  "SSH keys and credentials",
  "Terminal sessions and history",
  "All settings and preferences",
  "External editor files",
];

export function DeleteProfileDialog({ profile, onConfirm, onClose }: Props) {
  const [password, setPassword] = useState("");
  const [typed, setTyped] = useState("");
  const { busy, error, setError, run } = useFormAction();
  const phrase = confirmationPhrase("remove", profile.displayName);
  const allowed = password !== "" && phraseMatches(typed, phrase) && !busy;

  const remove = async () => {
    if (allowed) await run(() => onConfirm(password), "Failed to delete profile");
  };

  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="delete-profile-title" className="max-w-lg">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void remove();
        }}
      >
        <div className="flex items-start gap-3 border-b border-default px-6 py-4">
          <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-red-500/10 text-red-500">
            <TriangleAlert size={20} />
          </div>
          <div className="flex-1">
            <h2 id="delete-profile-title" className="text-base font-semibold text-primary">
              Delete Profile
            </h2>
            <p className="text-xs text-tertiary">This action cannot be undone</p>
          </div>
          <button type="button" aria-label="Close" title="Close" onClick={onClose} disabled={busy} className={`${iconButton} h-8 w-8`}>
            <X size={18} />
          </button>
        </div>
        <div className="scrollbar-thin max-h-[70vh] space-y-4 overflow-y-auto px-6 py-5">
          <div className="rounded-lg border border-red-500/30 bg-red-500/10 px-4 py-3 text-sm text-red-700 dark:text-red-300">
            <p className="font-semibold">⚠️ Warning: You will lose all data!</p>
            <p className="mt-1">
              Deleting the profile <span className="font-semibold whitespace-pre-wrap">"{profile.displayName}"</span> will
              permanently remove:
            </p>
            <ul className="mt-2 list-disc space-y-0.5 pl-5">
              {LOSSES.map((loss) => (
                <li key={loss}>{loss}</li>
              ))}
            </ul>
          </div>
          <p className="rounded-lg border border-yellow-500/30 bg-yellow-500/10 px-4 py-2.5 text-sm text-yellow-800 dark:text-yellow-200">
            💾 Make sure you have exported any important data before proceeding.
          </p>
          <Field
            id="delete-profile-password"
            label="Enter Master Password to Confirm"
            data-autofocus
            type="password"
            autoComplete="off"
            placeholder="Enter your password"
            value={password}
            onChange={(event) => {
              setPassword(event.target.value);
              setError("");
            }}
          />
          <ConfirmPhraseField id="delete-profile-phrase" phrase={phrase} value={typed} onChange={setTyped} />
          <ErrorBox message={error} />
          <div className="flex justify-end gap-3">
            <button type="button" onClick={onClose} disabled={busy} className={secondaryButton}>
              Cancel
            </button>
            <button type="submit" disabled={!allowed} className={dangerButton}>
              {busy ? "Deleting..." : "Delete Profile"}
            </button>
          </div>
          <KeyHint action="to confirm when ready" />
        </div>
      </form>
    </Modal>
  );
}
