import { Activity, ArrowLeftRight, Moon, Settings, Sun, ZoomIn } from "lucide-react";
import { useZoom } from "../hooks/useZoom";
import { useAppStore } from "../store/appStore";
import { activeTransferCount } from "../store/slices/transfers";
import { ProfileMenu } from "./ProfileMenu";

// The navbar's square icon button, on both of its sides.
export const actionButton =
  "relative flex h-9 w-9 items-center justify-center rounded-lg text-secondary transition hover:bg-hover hover:text-primary";

interface Props {
  activityOpen: boolean;
  onToggleActivity: () => void;
  onOpenPreferences: () => void;
  onLock: () => void;
  onLogout: () => void;
}

// The navbar's right side: zoom level, theme, activity, transfers, settings and the profile menu.
export function NavbarTools({ activityOpen, onToggleActivity, onOpenPreferences, onLock, onLogout }: Props) {
  const theme = useAppStore((state) => state.theme);
  const toggleTheme = useAppStore((state) => state.toggleTheme);
  const transferCount = useAppStore((state) => state.transfers.length);
  const activeTransfers = useAppStore(activeTransferCount);
  const logCount = useAppStore((state) => state.logs.length);
  const { zoomPercentage } = useZoom();
  const activityCount = transferCount + logCount;
  const themeLabel = theme === "light" ? "Switch to dark theme" : "Switch to light theme";

  return (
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
  );
}
