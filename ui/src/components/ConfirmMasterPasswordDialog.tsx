import { useRef, useState } from "react";
import { Lock, ShieldCheck } from "lucide-react";
import { useFormAction } from "../hooks/useFormAction";
import { profiles } from "../lib/api/profiles";
import { Modal } from "./Modal";
import { PasswordField } from "./PasswordField";
import { ErrorBox, primaryButton, secondaryButton } from "./ui";

interface Props {
  title?: string;
  message?: string;
  onConfirm: () => void;
  onCancel: () => void;
}

// Asked before a screen shows a secret; it lies above the dialog that opened it.
export function ConfirmMasterPasswordDialog({
  title = "Confirm Master Password",
  message = "Please enter your master password to view sensitive information.",
  onConfirm,
  onCancel,
}: Props) {
  const [password, setPassword] = useState("");
  const { busy, error, setError, run } = useFormAction();
  const field = useRef<HTMLInputElement>(null);

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!password) {
      setError("Password is required");
      return;
    }
    const confirmed = await run(
      async () => ((await profiles.authenticate(password)) ? onConfirm() : "Incorrect password"),
      "Failed to verify password",
    );
    if (!confirmed) {
      setPassword("");
      field.current?.focus();
    }
  };

  return (
    <Modal onClose={onCancel} dismissable={!busy} labelledBy="confirm-master-title" className="max-w-md" layer="top">
      <form onSubmit={submit}>
        <div className="flex items-center gap-3 border-b border-default px-6 py-4">
          <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-accent-light text-accent">
            <ShieldCheck size={20} />
          </div>
          <div>
            <h2 id="confirm-master-title" className="text-base font-semibold text-primary">
              {title}
            </h2>
            <p className="text-xs text-tertiary">Security verification required</p>
          </div>
        </div>
        <div className="space-y-4 px-6 py-5">
          <p className="rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-700 dark:text-amber-300">
            {message}
          </p>
          <PasswordField
            id="confirm-master-password"
            label="Master Password"
            ref={field}
            data-autofocus
            revealable
            autoComplete="current-password"
            placeholder="Enter your master password"
            value={password}
            onChange={(value) => {
              setPassword(value);
              setError("");
            }}
          />
          <ErrorBox message={error} />
          <div className="flex justify-end gap-3">
            <button type="button" onClick={onCancel} disabled={busy} className={secondaryButton}>
              Cancel
            </button>
            <button type="submit" disabled={busy || !password} className={primaryButton}>
              {busy ? "Verifying..." : "Confirm"}
            </button>
          </div>
        </div>
        <p className="border-t border-default px-6 py-3 text-center text-xs text-tertiary">
          <Lock size={12} className="mr-1 inline-block align-[-2px]" aria-hidden />
          Your credentials are encrypted and require authentication to view
        </p>
      </form>
    </Modal>
  );
}
