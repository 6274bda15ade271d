import { useEffect, useRef, useState } from "react";
import { Lock, ShieldCheck } from "lucide-react";
import { PasswordField } from "../components/PasswordField";
import { ErrorBox, KeyHint, primaryButton } from "../components/ui";
import { useFormAction } from "../hooks/useFormAction";
import { profiles } from "../lib/api/profiles";
import { useAppStore } from "../store/appStore";

// Drawn over the application, which stays mounted (and inert) underneath.
export function LockScreen({ onUnlock }: { onUnlock: () => void }) {
  const profileName = useAppStore((state) => state.profileName);
  const [password, setPassword] = useState("");
  const { busy, error, setError, run } = useFormAction();
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    field.current?.focus();
  }, []);

  const unlock = async (event: React.FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!password) return setError("Please enter your password");
    const unlocked = await run(async () => {
      if (await profiles.authenticate(password)) return onUnlock();
      setPassword("");
      return "Incorrect password";
    }, "Failed to verify password");
    if (!unlocked) field.current?.focus();
  };

  return (
    <div
      data-testid="lock-screen"
      role="dialog"
      aria-modal="true"
      aria-label="Session Locked"
      className="fixed inset-0 z-[90] flex animate-fade-in items-center justify-center bg-black/60 p-6 backdrop-blur-2xl"
    >
      <div data-drag-region className="absolute inset-x-0 top-0 h-12" />
      <form onSubmit={unlock} className="w-full max-w-md animate-pop-in glass-strong rounded-3xl p-8">
        <div className="mb-6 flex flex-col items-center text-center">
          <div className="relative mb-4">
            <div className="flex h-16 w-16 items-center justify-center rounded-2xl bg-accent text-white shadow-glow">
              <Lock size={28} />
            </div>
          </div>
          <p className="max-w-full overflow-hidden text-sm font-semibold text-ellipsis whitespace-pre text-primary">
            {profileName ?? "User"}
          </p>
          <p className="mt-0.5 text-xs font-medium tracking-wide text-accent uppercase">Session Locked</p>
          <h1 className="mt-4 text-xl font-bold tracking-tight text-primary">Enter Password to Continue</h1>
          <p className="mt-1 text-sm text-secondary">Your work is protected and will resume after unlock</p>
        </div>
        <div className="space-y-4">
          <PasswordField
            id="lock-password"
            label="Master Password"
            ref={field}
            placeholder="••••••••"
            value={password}
            onChange={(value) => {
              setPassword(value);
              setError("");
            }}
          />
          <ErrorBox message={error} />
          <button type="submit" disabled={busy || !password} className={`${primaryButton} w-full`}>
            {busy ? "Unlocking..." : "Unlock Application"}
          </button>
          <p className="flex items-center justify-center gap-1.5 text-xs text-tertiary">
            <ShieldCheck size={14} /> All workspaces and sessions remain active
          </p>
          <KeyHint action="to unlock" />
        </div>
      </form>
    </div>
  );
}
