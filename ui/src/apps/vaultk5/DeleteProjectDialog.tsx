import { useState } from "react";
import { Field } from "../../components/Field";
import { PasswordField } from "../../components/PasswordField";
import { DangerDialog } from "../../components/DangerDialog";
import { useFormAction } from "../../hooks/useFormAction";
import { phraseMatches } from "../../lib/profiles";
import { deleteProject } from "../../store/vault";

interface Props {
  projectId: string;
  projectName: string;
  onClose: () => void;
  onConfirmed: () => void;
}

const LOSSES = ["notes", "credentials", "SSH records", "API keys", "commands"];
const WORD = "continue";

export function DeleteProjectDialog({ projectId, projectName, onClose, onConfirmed }: Props) {
  const [word, setWord] = useState("");
  const [password, setPassword] = useState("");
  const { busy, error, run } = useFormAction();

  const remove = () =>
    run(async () => {
      const failed = await deleteProject({ id: projectId, name: projectName }, password);
      if (failed) return failed;
      onConfirmed();
    });

  return (
    <DangerDialog
      titleId="delete-project-title"
      title="Delete Project"
      subtitle="This action cannot be undone"
      className="border-2 border-red-500/60"
      warning={
        <>
          <p className="font-semibold">You are about to permanently delete:</p>
          <ul className="mt-1 space-y-0.5">
            <li className="break-words">• Project: {projectName}</li>
            {LOSSES.map((loss) => (
              <li key={loss}>• All {loss} in this project</li>
            ))}
          </ul>
        </>
      }
      allowed={phraseMatches(word, WORD) && password.trim() !== ""}
      busy={busy}
      error={error}
      confirmText="Delete Project"
      busyText="Deleting..."
      onConfirm={() => void remove()}
      onClose={onClose}
    >
      <Field
        id="delete-project-word"
        label={
          <>
            Type <span className="font-mono">{WORD}</span> to proceed
          </>
        }
        data-autofocus
        placeholder={`Type ${WORD}`}
        autoComplete="off"
        disabled={busy}
        value={word}
        onChange={(event) => setWord(event.target.value)}
      />
      <PasswordField
        id="delete-project-password"
        label="Enter your master password"
        placeholder="Master password"
        disabled={busy}
        value={password}
        onChange={setPassword}
      />
    </DangerDialog>
  );
}
