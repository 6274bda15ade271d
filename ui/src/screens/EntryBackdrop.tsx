import type { ReactNode } from "react";
import { X } from "lucide-react";
import { shell } from "../lib/bridge";

// The window has no title bar before the main layout exists: the top strip moves the window, and the
// button at the top right closes it (which ends the application).
export function EntryBackdrop({ children }: { children: ReactNode }) {
  return (
    <div className="relative flex h-full w-full flex-col overflow-hidden bg-secondary">
      <div aria-hidden className="pointer-events-none absolute inset-0">
        <div className="absolute -top-40 -left-32 h-[32rem] w-[32rem] rounded-full bg-accent/15 blur-3xl" />
        <div className="absolute -right-40 -bottom-48 h-[36rem] w-[36rem] rounded-full bg-accent/10 blur-3xl" />
        <div className="absolute inset-0 bg-[radial-gradient(var(--border-default)_1px,transparent_1px)] [background-size:1.5rem_1.5rem] opacity-60" />
      </div>
      <div data-drag-region className="relative z-10 flex h-12 shrink-0 items-center justify-between px-4">
        <div data-drag-region className="flex items-center gap-2 text-sm font-semibold text-secondary">
          <img src="/logo.svg" alt="" className="pointer-events-none h-5 w-5" draggable={false} />
          K5-WorkSpace
        </div>
        <button
          type="button"
          aria-label="Close Application"
          title="Close Application"
          onClick={() => void shell.window.close().catch(() => {})}
          className="flex h-8 w-8 items-center justify-center rounded-lg text-tertiary transition hover:bg-red-500 hover:text-white"
        >
          <X size={18} />
        </button>
      </div>
      <div className="scrollbar-thin relative z-10 flex min-h-0 flex-1 items-center justify-center overflow-y-auto px-6 pb-12">
        {children}
      </div>
    </div>
  );
}

export function EntryCard({
  children,
  className = "",
  padded = true,
}: {
  children: ReactNode;
  className?: string;
  padded?: boolean;
}) {
  return (
    <div className={`w-full animate-pop-in glass-strong rounded-3xl ${padded ? "p-8" : ""} ${className}`}>
      {children}
    </div>
  );
}

export function CenteredText({ text }: { text: string }) {
  return (
    <div className="flex h-full w-full items-center justify-center bg-secondary text-sm text-tertiary">{text}</div>
  );
}
