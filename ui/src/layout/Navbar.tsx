import { Terminal } from "lucide-react";
import { osType } from "../lib/platform";
import { useAppStore } from "../store/appStore";
import { actionButton, NavbarTools } from "./NavbarTools";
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

// A button per app; the active one shows its name.
function AppButtons({ apps }: { apps: SubApp[] }) {
  const activeApp = useAppStore((state) => state.activeApp);
  const setActiveApp = useAppStore((state) => state.setActiveApp);
  return apps.map(({ key, name, icon: Icon }) => {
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
  });
}

export function Navbar({ apps, onOpenLocalTerminal, ...tools }: NavbarProps) {
  const mac = osType() === "macos";

  return (
    <header
      data-drag-region
      className="flex h-[3.25rem] shrink-0 items-stretch border-b border-default bg-secondary select-none"
    >
      <nav data-drag-region aria-label="Main navigation" className="flex min-w-0 flex-1 items-center gap-1 pl-2">
        {mac && <WindowControls style="macos" />}
        <AppButtons apps={apps} />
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
      <NavbarTools {...tools} />
      {!mac && <WindowControls style="other" />}
    </header>
  );
}
