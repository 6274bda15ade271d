import { useRef, useState } from "react";
import { Eye, EyeOff, ShieldCheck } from "lucide-react";
import { useFormAction } from "../hooks/useFormAction";
import { profiles } from "../lib/api/profiles";
import { Modal } from "./Modal";
import { ErrorBox, fieldClass, labelClass, primaryButton, secondaryButton } from "./ui";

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
  const [visible, setVisible] = useState(false);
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
          <div>
            <label htmlFor="confirm-master-password" className={labelClass}>
              Master Password
            </label>
            <div className="relative">
              <input
                id="confirm-master-password"
                ref={field}
                data-autofocus
                type={visible ? "text" : "password"}
                autoComplete="current-password"
                placeholder="Enter your master password"
                value={password}
                onChange={(event) => {
                  setPassword(event.target.value);
                  setError("");
                }}
                className={`${fieldClass} pr-10`}
              />
              <button
                type="button"
                tabIndex={-1}
                aria-label={visible ? "Hide password" : "Show password"}
                onClick={() => setVisible(!visible)}
                className="absolute top-1/2 right-2 -translate-y-1/2 rounded p-1 text-tertiary hover:text-primary"
              >
                {visible ? <EyeOff size={16} /> : <Eye size={16} />}
              </button>
            </div>
          </div>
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
          🔒 Your credentials are encrypted and require authentication to view
        </p>
      </form>
    </Modal>
  );
}
