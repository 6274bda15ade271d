import { useEffect } from "react";
import { Code, ExternalLink } from "lucide-react";
import type { FileEntry } from "../../../lib/contract/records";
import { placeRowMenu, ROW_MENU_WIDTH } from "./fileRules";

export interface RowMenuState {
  entry: FileEntry;
  x: number;
  y: number;
}

interface RowMenuProps {
  menu: RowMenuState;
  onClose: () => void;
  onEdit?: (entry: FileEntry) => void;
  onEditExternally?: (entry: FileEntry) => void;
}

// The right-click menu of a file row.
export function RowMenu({ menu, onClose, onEdit, onEditExternally }: RowMenuProps) {
  useEffect(() => {
    const key = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);
  const at = placeRowMenu(menu.x, menu.y, window.innerWidth, window.innerHeight);
  // The configured editor exists for remote files only; the built-in entry is always listed.
  const entries: [string, string, typeof Code, ((entry: FileEntry) => void) | undefined][] = [
    ["Open with Built-in Editor", "Ctrl+Shift+E", Code, onEdit],
  ];
  if (onEditExternally) entries.push(["Open with Configured Editor", "Ctrl+E", ExternalLink, onEditExternally]);
  return (
    <div
      className="fixed inset-0 z-50"
      data-row-menu-layer
      onClick={onClose}
      onContextMenu={(e) => {
        e.preventDefault();
        onClose();
      }}
    >
      <div
        role="menu"
        aria-label={menu.entry.name}
        className="absolute rounded-xl border border-default bg-primary py-1 shadow-theme-lg"
        style={{ left: at.x, top: at.y, width: ROW_MENU_WIDTH }}
      >
        {entries.map(([label, hint, Icon, act]) => (
          <button
            key={label}
            type="button"
            role="menuitem"
            className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-primary hover:bg-hover"
            onClick={() => act?.(menu.entry)}
          >
            <Icon size={14} />
            <span className="flex-1">{label}</span>
            <span className="text-xs text-tertiary">{hint}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
