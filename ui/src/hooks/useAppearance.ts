import { useEffect, useLayoutEffect } from "react";
import { applyAccent } from "../lib/accent";
import { useAppStore } from "../store/appStore";
import { useWindowMaximized } from "./useWindowMaximized";

// Theme class, accent variables and the window-frame classes on the root element.
export function useAppearance(): void {
  const theme = useAppStore((state) => state.theme);
  const accent = useAppStore((state) => String(state.preferences.accentColor));
  const maximized = useWindowMaximized();

  // Before the first paint, so a dark theme never flashes light.
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.classList.toggle("dark", theme === "dark");
    applyAccent(accent, theme, root);
  }, [theme, accent]);

  useEffect(() => {
    if (maximized === null) return;
    const root = document.documentElement;
    root.classList.toggle("is-maximized", maximized);
    root.classList.toggle("is-rounded", !maximized);
  }, [maximized]);
}
