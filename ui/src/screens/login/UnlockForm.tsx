import { useEffect, useRef } from "react";
import { ArrowLeft, Trash2 } from "lucide-react";
import { PasswordField } from "../../components/PasswordField";
import { ErrorBox, KeyHint, primaryButton } from "../../components/ui";
import type { ProfileMetadata } from "../../lib/profiles";
import { EntryCard } from "../EntryBackdrop";
import { ProfileAvatar } from "../ProfileList";

interface Props {
  profile: ProfileMetadata;
  password: string;
  error: string;
  busy: boolean;
  onPassword: (value: string) => void;
  onUnlock: (event: React.FormEvent) => void;
  onBack: () => void;
  onDelete: () => void;
  onForgot: () => void;
}

// The chosen profile's master password asked for, with the way back, its deletion and its reset.
export function UnlockForm({
  profile,
  password,
  error,
  busy,
  onPassword,
  onUnlock,
  onBack,
  onDelete,
  onForgot,
}: Props) {
  const passwordField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    passwordField.current?.focus();
  }, [profile]);

  return (
    <EntryCard className="max-w-md">
      <form onSubmit={onUnlock} aria-label="Unlock profile">
        <div className="mb-6 flex items-center justify-between">
          <button
            type="button"
            onClick={onBack}
            aria-label="Back to profiles"
            title="Back to profiles"
            className="rounded-lg p-1.5 text-tertiary transition hover:bg-hover hover:text-primary"
          >
            <ArrowLeft size={18} />
          </button>
          <button
            type="button"
            onClick={onDelete}
            className="flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs font-medium text-red-500 transition hover:bg-red-500/10"
          >
            <Trash2 size={14} /> Delete this profile
          </button>
        </div>
        <div className="mb-6 flex flex-col items-center text-center">
          <ProfileAvatar size="lg" />
          <h1 className="mt-4 max-w-full overflow-hidden text-2xl font-bold tracking-tight text-ellipsis whitespace-pre text-primary">
            {profile.displayName}
          </h1>
          <p className="mt-1 text-sm text-secondary">Enter your master password to unlock</p>
        </div>
        <div className="space-y-4">
          <PasswordField
            id="login-password"
            label="Master Password"
            ref={passwordField}
            placeholder="••••••••"
            value={password}
            onChange={onPassword}
          />
          <ErrorBox message={error} />
          <button type="submit" disabled={busy || !password} className={`${primaryButton} w-full`}>
            {busy ? "Unlocking..." : "Unlock Profile"}
          </button>
          <div className="flex flex-col items-center gap-3 pt-1">
            <button type="button" onClick={onForgot} className="text-xs text-tertiary hover:text-accent">
              Forgot your password?
            </button>
            <KeyHint action="to unlock" />
          </div>
        </div>
      </form>
    </EntryCard>
  );
}
