import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "../../hooks/useLatest";
import { hasShortcutModifier } from "../../lib/platform";
import { useAppStore } from "../../store/appStore";

export type SidebarTab = "servers" | "sessions";

interface SidebarView {
  collapsed: boolean;
  tab: SidebarTab;
}

// Ctrl/Cmd+K opens the sidebar on its server search; Escape then puts the sidebar back as it was before the
// first press. `searchTriggered` asks the search field to take focus; `onSearchFocused` clears it.
export function useServerSearchShortcut(
  view: SidebarView,
  setCollapsed: (collapsed: boolean) => void,
  setTab: (tab: SidebarTab) => void,
) {
  const [searchTriggered, setSearchTriggered] = useState(false);
  const remembered = useRef<SidebarView | null>(null);
  const live = useLatest(view);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = useAppStore.getState();
      if (state.isLocked || state.activeApp !== "connectk5") return;
      if (hasShortcutModifier(event) && !event.altKey && event.key.toLowerCase() === "k") {
        event.preventDefault();
        remembered.current ??= { ...live.current };
        setCollapsed(false);
        setTab("servers");
        setSearchTriggered(true);
      } else if (event.key === "Escape" && remembered.current) {
        const back = remembered.current;
        remembered.current = null;
        setCollapsed(back.collapsed);
        setTab(back.tab);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [live, setCollapsed, setTab]);

  const onSearchFocused = useCallback(() => setSearchTriggered(false), []);
  return { searchTriggered, onSearchFocused };
}
