import { useState } from "react";
import { Lock, LogOut, User } from "lucide-react";
import { useOutsidePress } from "../hooks/useOutsidePress";
import { useAppStore } from "../store/appStore";

export function ProfileMenu({ onLock, onLogout }: { onLock: () => void; onLogout: () => void }) {
  const profileName = useAppStore((state) => state.profileName);
  const [open, setOpen] = useState(false);
  const menu = useOutsidePress<HTMLDivElement>(open, setOpen);

  const choose = (action: () => void) => () => {
    setOpen(false);
    action();
  };

  return (
    <div ref={menu} className="relative">
      <button
        type="button"
        aria-label="Profile menu"
        title={profileName ?? "Profile"}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex h-9 items-center gap-2 rounded-lg px-2 text-sm font-medium text-primary transition hover:bg-hover"
      >
        <span className="flex h-6 w-6 items-center justify-center rounded-full bg-accent text-white">
          <User size={14} />
        </span>
        <span className="max-w-[5rem] overflow-hidden text-ellipsis whitespace-pre">{profileName ?? "User"}</span>
      </button>
      {open && (
        <div
          role="menu"
          className="absolute top-full right-0 z-50 mt-2 w-56 animate-slide-down overflow-hidden rounded-xl border border-default bg-primary py-1 shadow-theme-lg"
        >
          <button
            type="button"
            role="menuitem"
            onClick={choose(onLock)}
            className="flex w-full items-center gap-2.5 px-3 py-2 text-sm text-primary hover:bg-hover"
          >
            <Lock size={16} className="text-secondary" />
            <span className="flex-1 text-left">Lock Application</span>
            <kbd className="text-xs text-tertiary">Ctrl+L</kbd>
          </button>
          <div className="my-1 border-t border-default" />
          <button
            type="button"
            role="menuitem"
            onClick={choose(onLogout)}
            className="flex w-full items-center gap-2.5 px-3 py-2 text-sm text-red-500 hover:bg-red-500/10"
          >
            <LogOut size={16} />
            <span className="flex-1 text-left">Logout</span>
            <kbd className="text-xs opacity-70">Ctrl+Shift+L</kbd>
          </button>
        </div>
      )}
    </div>
  );
}
