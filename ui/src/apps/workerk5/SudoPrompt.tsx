import { useState } from "react";
import { PasswordField } from "../../components/PasswordField";
import { Prompt } from "../../components/Prompt";
import { primaryButton } from "../../components/ui";

// The sudo password, asked once for a run and handed to the core with its start only.
export function SudoPrompt({ onRun, onCancel }: { onRun: (password: string) => void; onCancel: () => void }) {
  const [password, setPassword] = useState("");
  return (
    <Prompt
      titleId="worker-sudo-title"
      title="Password for sudo"
      onCancel={onCancel}
      actions={
        <button type="button" className={primaryButton} disabled={!password} onClick={() => onRun(password)}>
          Run
        </button>
      }
    >
      <PasswordField
        id="worker-sudo-password"
        label="Kept for this run only, never saved"
        value={password}
        onChange={setPassword}
        autoFocus
      />
    </Prompt>
  );
}
