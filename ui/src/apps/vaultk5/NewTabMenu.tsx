import { useState } from "react";
import { Plus } from "lucide-react";
import { useOutsidePress } from "../../hooks/useOutsidePress";
import type { VaultTabType } from "../../store/types";
import { NEW_TAB_ENTRIES } from "./tabs";

// The tab strip's New Tab button and the menu of tabs it opens.
export function NewTabMenu({ onAdd }: { onAdd: (type: VaultTabType, title: string) => void }) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useOutsidePress<HTMLDivElement>(menuOpen, setMenuOpen);
  return (
    <div ref={menu} className="relative flex items-center px-1">
      <button
        type="button"
        aria-label="New Tab"
        title="New Tab"
        aria-expanded={menuOpen}
        onClick={() => setMenuOpen(!menuOpen)}
        className="rounded-lg p-2 text-secondary hover:bg-hover hover:text-primary"
      >
        <Plus size={16} />
      </button>
      {menuOpen && (
        <div
          role="menu"
          className="absolute top-full left-1 z-40 mt-1 w-60 rounded-xl border border-default bg-primary py-1 shadow-theme-lg"
        >
          {NEW_TAB_ENTRIES.map(({ type, title, subtitle, icon: Icon }) => (
            <button
              key={type}
              type="button"
              role="menuitem"
              onClick={() => {
                setMenuOpen(false);
                onAdd(type, title);
              }}
              className="flex w-full items-center gap-3 px-3 py-2 text-left hover:bg-hover"
            >
              <Icon size={16} className="text-accent" />
              <span>
                <span className="block text-sm text-primary">{title}</span>
                <span className="block text-xs text-tertiary">{subtitle}</span>
              </span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
