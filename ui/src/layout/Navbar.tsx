import { useState } from "react";
import { Activity, ArrowLeftRight, Lock, LogOut, Moon, Settings, Sun, Terminal, User, ZoomIn } from "lucide-react";
import { useOutsidePress } from "../hooks/useOutsidePress";
import { useZoom } from "../hooks/useZoom";
import { osType } from "../lib/platform";
import { useAppStore } from "../store/appStore";
import { activeTransferCount } from "../store/slices/transfers";
import type { SubApp } from "./subApp";
import { WindowControls } from "./WindowControls";

interface NavbarProps {
  apps: SubApp[];
  activityOpen: boolean;
  onToggleActivity: () => void;
  onOpenPreferences: () => void;
  onOpenLocalTerminal: () => void;
  onLock: () => void;
  onLogout: () => void;
}

const actionButton =
  "relative flex h-9 w-9 items-center justify-center rounded-lg text-secondary transition hover:bg-hover hover:text-primary";

function ProfileMenu({ onLock, onLogout }: { onLock: () => void; onLogout: () => void }) {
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

export function Navbar({
  apps,
  activityOpen,
  onToggleActivity,
  onOpenPreferences,
  onOpenLocalTerminal,
  onLock,
  onLogout,
}: NavbarProps) {
  const activeApp = useAppStore((state) => state.activeApp);
  const setActiveApp = useAppStore((state) => state.setActiveApp);
  const theme = useAppStore((state) => state.theme);
  const toggleTheme = useAppStore((state) => state.toggleTheme);
  const transferCount = useAppStore((state) => state.transfers.length);
  const activeTransfers = useAppStore(activeTransferCount);
  const logCount = useAppStore((state) => state.logs.length);
  const { zoomPercentage } = useZoom();
  const mac = osType() === "macos";
  const activityCount = transferCount + logCount;
  const themeLabel = theme === "light" ? "Switch to dark theme" : "Switch to light theme";

  return (
    <header
      data-drag-region
      className="flex h-[3.25rem] shrink-0 items-stretch border-b border-default bg-secondary select-none"
    >
      <nav data-drag-region aria-label="Main navigation" className="flex min-w-0 flex-1 items-center gap-1 pl-2">
        {mac && <WindowControls style="macos" />}
        {apps.map(({ key, name, icon: Icon }) => {
          const active = key === activeApp;
          return (
            <button
              key={key}
              type="button"
              aria-pressed={active}
              aria-label={name}
              title={name}
              onClick={() => setActiveApp(key)}
              className={
                active
                  ? "flex h-9 max-w-[10rem] min-w-0 items-center gap-2 rounded-lg bg-accent px-3 text-sm font-semibold text-white shadow-theme-sm"
                  : "flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-secondary transition hover:bg-hover hover:text-primary"
              }
            >
              <Icon size={18} className="shrink-0" />
              {active && <span className="truncate">{name}</span>}
            </button>
          );
        })}
        <div className="mx-1 h-6 w-px bg-[var(--border-default)]" />
        <button
          type="button"
          aria-label="Open local terminal"
          title="Local Terminal"
          onClick={onOpenLocalTerminal}
          className={actionButton}
        >
          <Terminal size={18} />
        </button>
        <div data-drag-region className="h-full min-w-4 flex-1" />
      </nav>

      <div className="flex items-center gap-1 border-l border-default px-2">
        <div
          title="Zoom Level - Ctrl/Cmd + Plus: Zoom In | Ctrl/Cmd + Minus: Zoom Out | Ctrl/Cmd + 0: Reset"
          aria-label={`Zoom level ${zoomPercentage}%`}
          className="flex h-9 items-center gap-1.5 rounded-lg px-2 font-mono text-xs text-secondary"
        >
          <ZoomIn size={16} />
          <span data-testid="zoom-percent">{zoomPercentage}%</span>
        </div>
        <button type="button" aria-label={themeLabel} title={themeLabel} onClick={toggleTheme} className={actionButton}>
          {theme === "light" ? <Moon size={18} /> : <Sun size={18} />}
        </button>
        <button
          type="button"
          aria-label="Toggle Activity Panel"
          title={`Activity Panel (${activityCount} items)`}
          aria-pressed={activityOpen}
          onClick={onToggleActivity}
          className={`${actionButton} ${activityOpen ? "bg-accent-light text-accent" : ""}`}
        >
          <Activity size={18} />
          {activityCount > 0 && (
            <span className="absolute -top-0.5 -right-0.5 flex h-4 min-w-4 items-center justify-center rounded-full bg-accent px-1 text-[0.625rem] font-bold text-white">
              {activityCount}
            </span>
          )}
        </button>
        <button
          type="button"
          aria-label={`${activeTransfers} transfers`}
          title={`${activeTransfers} active transfers`}
          onClick={onToggleActivity}
          className="flex h-9 items-center gap-1.5 rounded-lg px-2 text-sm text-secondary transition hover:bg-hover hover:text-primary"
        >
          <ArrowLeftRight size={16} />
          <span className="font-mono text-xs">{activeTransfers}</span>
        </button>
        <button
          type="button"
          aria-label="Open settings"
          title="Settings"
          onClick={onOpenPreferences}
          className={actionButton}
        >
          <Settings size={18} />
        </button>
        <ProfileMenu onLock={onLock} onLogout={onLogout} />
      </div>
      {!mac && <WindowControls style="other" />}
    </header>
  );
}
