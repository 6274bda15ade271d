import { useState } from "react";
import { RotateCcw, TriangleAlert } from "lucide-react";
import { DangerDialog } from "../../components/DangerDialog";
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
  return (
    <DangerDialog
      titleId="reset-title"
      title="Reset Master Password"
      icon={RotateCcw}
      warning={
        <>
          <p className="font-semibold">
            <TriangleAlert size={14} className="mr-1 inline-block align-[-2px]" aria-hidden />
            Warning: This action cannot be undone!
          </p>
          <p className="mt-1">
            Resetting your master password will delete all saved servers and credentials. You will need to set up a new
            master password and re-add all your servers.
          </p>
        </>
      }
      allowed={phraseMatches(typed, phrase)}
      busy={busy}
      error={error}
      confirmText="Reset Database"
      busyText="Resetting..."
      onConfirm={() => void run(onConfirm, "Failed to reset database")}
      onClose={onClose}
    >
      <p className="text-sm text-secondary">Are you sure you want to continue?</p>
      <ConfirmPhraseField id="reset-phrase" phrase={phrase} value={typed} onChange={setTyped} />
    </DangerDialog>
  );
}
