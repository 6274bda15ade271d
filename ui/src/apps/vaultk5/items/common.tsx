import type { ReactNode } from "react";
import { LoaderCircle, type LucideIcon } from "lucide-react";
import { shell } from "../../../lib/bridge";
import { useAppStore } from "../../../store/appStore";

export function Loading({ text }: { text: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-sm text-secondary">
      <LoaderCircle size={28} className="animate-spin text-accent" />
      {text}
    </div>
  );
}

export function EmptyState({
  icon: Icon,
  heading,
  line,
  children,
}: {
  icon: LucideIcon;
  heading: string;
  line: string;
  children?: ReactNode;
}) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 p-10 text-center">
      <div className="mb-2 flex h-14 w-14 items-center justify-center rounded-full bg-tertiary text-tertiary">
        <Icon size={26} />
      </div>
      <p className="text-sm font-semibold text-primary">{heading}</p>
      <p className="text-sm text-secondary">{line}</p>
      {children}
    </div>
  );
}

// The command goes to the clipboard only; the notice never repeats it.
export async function copyCommand(command: string): Promise<void> {
  const { addToast } = useAppStore.getState();
  try {
    await shell.clipboard.writeText(command);
    addToast("success", "Copied to clipboard");
  } catch {
    addToast("error", "Failed to copy");
  }
}

export const searchField = "input w-full py-2 pr-3 pl-9 text-sm";
export const smallButton =
  "inline-flex items-center gap-1.5 rounded-lg bg-accent px-3 py-2 text-sm font-semibold text-white shadow-theme-sm transition hover:bg-accent-hover disabled:opacity-50";
export const rowAction =
  "rounded-md p-1.5 text-tertiary opacity-0 transition group-hover:opacity-100 focus:opacity-100 hover:bg-hover hover:text-primary";

// The database's UTC "YYYY-MM-DD HH:MM:SS" as a date in the user's locale.
export function localDate(stamp: string): string {
  const iso = /([zZ]|[+-]\d\d:?\d\d)$/.test(stamp) ? stamp : `${stamp.replace(" ", "T")}Z`;
  const time = Date.parse(iso);
  return Number.isNaN(time) ? stamp : new Date(time).toLocaleDateString();
}
