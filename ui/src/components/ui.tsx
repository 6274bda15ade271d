import { CircleAlert } from "lucide-react";
import type { ReactNode } from "react";

// Small pieces shared by the forms.

export function ErrorBox({ message }: { message: string }) {
  if (!message) return null;
  return (
    <div
      role="alert"
      className="flex items-start gap-2 rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-600 dark:text-red-400"
    >
      <CircleAlert size={16} className="mt-0.5 shrink-0" />
      <span className="break-words">{message}</span>
    </div>
  );
}

// The box under a "name already taken" question: ticked, the answer chosen next also answers the ones to come.
export function ApplyToAll({
  checked,
  onChange,
  children,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  children: ReactNode;
}) {
  return (
    <label className="mt-3 flex items-center gap-2 text-sm text-secondary">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {children}
    </label>
  );
}

export function Kbd({ children }: { children: ReactNode }) {
  return (
    <kbd className="rounded border border-default bg-tertiary px-1.5 py-0.5 font-mono text-[0.7rem] text-secondary shadow-theme-sm">
      {children}
    </kbd>
  );
}

export function KeyHint({ action }: { action: string }) {
  return (
    <p className="text-center text-xs text-tertiary">
      Press <Kbd>Enter</Kbd> {action}
    </p>
  );
}

const solidButton =
  "inline-flex items-center justify-center gap-2 rounded-lg px-4 py-2.5 text-sm font-semibold text-white shadow-theme-sm transition disabled:cursor-not-allowed disabled:opacity-50";
export const primaryButton = `${solidButton} bg-accent hover:bg-accent-hover`;
export const dangerButton = `${solidButton} bg-red-600 hover:bg-red-700`;
export const warningButton = `${solidButton} bg-amber-500 hover:bg-amber-600`;
export const infoButton = `${solidButton} bg-blue-600 hover:bg-blue-700`;
export const secondaryButton =
  "inline-flex items-center justify-center gap-2 rounded-lg border border-default bg-primary px-4 py-2.5 text-sm font-medium text-primary transition hover:bg-hover disabled:cursor-not-allowed disabled:opacity-50";
export const iconButton =
  "inline-flex items-center justify-center rounded-lg text-tertiary transition hover:bg-hover hover:text-primary";
export const fieldClass = "input w-full px-3.5 py-2.5 text-sm";
export const labelClass = "mb-1.5 block text-sm font-medium text-secondary";
