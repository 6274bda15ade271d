import { useState } from "react";
import { TriangleAlert } from "lucide-react";
import { Field } from "../../components/Field";
import { Modal } from "../../components/Modal";
import { dangerButton, ErrorBox, secondaryButton } from "../../components/ui";
import { useFormAction } from "../../hooks/useFormAction";
import { vaultProjects, verifyMasterPassword } from "../../lib/api/vault";
import { errorText } from "../../lib/errors";
import { phraseMatches } from "../../lib/profiles";
import { useAppStore } from "../../store/appStore";
import { KINDS } from "./kinds";

interface Props {
  projectId: string;
  projectName: string;
  onClose: () => void;
  onConfirmed: () => void;
}

const LOSSES = ["notes", "credentials", "SSH records", "API keys", "commands"];
const WORD = "continue";

export function DeleteProjectDialog({ projectId, projectName, onClose, onConfirmed }: Props) {
  const addToast = useAppStore((state) => state.addToast);
  const [word, setWord] = useState("");
  const [password, setPassword] = useState("");
  const { busy, error, run } = useFormAction();
  const allowed = phraseMatches(word, WORD) && password.trim() !== "" && !busy;

  // The items are counted for the notice; the project's one delete takes them with it, all or nothing.
  const remove = () =>
    run(async () => {
      try {
        if (!(await verifyMasterPassword(password))) return "Incorrect password";
        const lists = await Promise.all(KINDS.map((kind) => kind.commands.list(projectId)));
        await vaultProjects.remove(projectId);
        const count = lists.reduce((sum, list) => sum + list.length, 0);
        addToast("success", `Project "${projectName}" and ${count} related items deleted`);
      } catch (failure) {
        const text = `Failed to delete project: ${errorText(failure)}`;
        addToast("error", text);
        return text;
      }
      onConfirmed();
    });

  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="delete-project-title" className="max-w-lg border-2 border-red-500/60">
      <form
        className="space-y-4 p-6"
        onSubmit={(event) => {
          event.preventDefault();
          if (allowed) void remove();
        }}
      >
        <div className="flex items-start gap-3">
          <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-red-500/10 text-red-500">
            <TriangleAlert size={20} />
          </div>
          <div>
            <h2 id="delete-project-title" className="text-base font-semibold text-primary">
              Delete Project
            </h2>
            <p className="text-xs text-tertiary">This action cannot be undone</p>
          </div>
        </div>
        <div className="rounded-lg border border-red-500/30 bg-red-500/10 px-4 py-3 text-sm text-red-700 dark:text-red-300">
          <p className="font-semibold">You are about to permanently delete:</p>
          <ul className="mt-1 space-y-0.5">
            <li className="break-words">• Project: {projectName}</li>
            {LOSSES.map((loss) => (
              <li key={loss}>• All {loss} in this project</li>
            ))}
          </ul>
        </div>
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
        <Field
          id="delete-project-password"
          label="Enter your master password"
          type="password"
          placeholder="Master password"
          autoComplete="off"
          disabled={busy}
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <ErrorBox message={error} />
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onClose} disabled={busy} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={!allowed} className={dangerButton}>
            {busy ? "Deleting..." : "Delete Project"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
