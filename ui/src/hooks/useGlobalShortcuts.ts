import { useEffect } from "react";
import { hasShortcutModifier } from "../lib/platform";
import { useAppStore } from "../store/appStore";
import { useLatest } from "./useLatest";
import { useZoom } from "./useZoom";

// Screen shortcuts must do nothing while the lock overlay covers the application.
export function screenShortcutsBlocked(): boolean {
  return useAppStore.getState().isLocked;
}

// The frame's shortcuts, registered once on the document.
export function useGlobalShortcuts(onLogoutRequest: () => void): void {
  const { zoomIn, zoomOut, resetZoom } = useZoom();
  const logoutRequest = useLatest(onLogoutRequest);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!hasShortcutModifier(event) || event.altKey) return;
      const store = useAppStore.getState();
      const key = event.key.toLowerCase();
      const unlocked = store.isAuthenticated && !store.isLocked;
      let handled = true;
      if (key === "l" && !event.shiftKey) {
        if (unlocked) store.setLocked(true);
      } else if (key === "l" && event.shiftKey) {
        if (unlocked) logoutRequest.current();
      } else if (key === "t" && event.shiftKey) {
        store.toggleTheme();
      } else if (event.code === "Backquote" || key === "`") {
        if (!screenShortcutsBlocked()) store.cycleApp();
      } else if (key === "+" || key === "=") {
        zoomIn();
      } else if (key === "-") {
        zoomOut();
      } else if (key === "0") {
        resetZoom();
      } else {
        handled = false;
      }
      if (handled) event.preventDefault();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [zoomIn, zoomOut, resetZoom, logoutRequest]);
}
