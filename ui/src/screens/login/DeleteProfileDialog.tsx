import { TriangleAlert, Save } from "lucide-react";
import { useState } from "react";
import { DangerDialog } from "../../components/DangerDialog";
import { PasswordField } from "../../components/PasswordField";
import { KeyHint } from "../../components/ui";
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
  return (
    <DangerDialog
      titleId="delete-profile-title"
      title="Delete Profile"
      subtitle="This action cannot be undone"
      warning={
        <>
          <p className="font-semibold">
            <TriangleAlert size={14} className="mr-1 inline-block align-[-2px]" aria-hidden />
            Warning: You will lose all data!
          </p>
          <p className="mt-1">
            Deleting the profile <span className="font-semibold whitespace-pre-wrap">"{profile.displayName}"</span> will
            permanently remove:
          </p>
          <ul className="mt-2 list-disc space-y-0.5 pl-5">
            {LOSSES.map((loss) => (
              <li key={loss}>{loss}</li>
            ))}
          </ul>
        </>
      }
      allowed={password !== "" && phraseMatches(typed, phrase)}
      busy={busy}
      error={error}
      confirmText="Delete Profile"
      busyText="Deleting..."
      onConfirm={() => void run(() => onConfirm(password), "Failed to delete profile")}
      onClose={onClose}
      footer={<KeyHint action="to confirm when ready" />}
    >
      <p className="rounded-lg border border-yellow-500/30 bg-yellow-500/10 px-4 py-2.5 text-sm text-yellow-800 dark:text-yellow-200">
        <Save size={14} className="mr-1 inline-block align-[-2px]" aria-hidden />
        Make sure you have exported any important data before proceeding.
      </p>
      <PasswordField
        id="delete-profile-password"
        label="Enter Master Password to Confirm"
        data-autofocus
        placeholder="Enter your password"
        value={password}
        onChange={(value) => {
          setPassword(value);
          setError("");
        }}
      />
      <ConfirmPhraseField id="delete-profile-phrase" phrase={phrase} value={typed} onChange={setTyped} />
    </DangerDialog>
  );
}
