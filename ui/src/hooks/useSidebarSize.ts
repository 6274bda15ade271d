import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "./useLatest";

// The sub-applications' sidebars: dragged between these widths, collapsed when the window narrows and shown
// again when it widens, unless the user collapsed it.
export const SIDEBAR_WIDTH = { initial: 320, min: 280, max: 600, collapsed: 64 };
const NARROW_WINDOW = 1024;

export function useSidebarSize() {
  const [width, setWidth] = useState(SIDEBAR_WIDTH.initial);
  const [collapsed, setCollapsedState] = useState(() => window.innerWidth < NARROW_WINDOW);
  // Whether the narrow window collapsed it (rather than the user).
  const byWidth = useRef(collapsed);
  const isCollapsed = useLatest(collapsed);

  const setCollapsed = useCallback((value: boolean) => {
    byWidth.current = false;
    setCollapsedState(value);
  }, []);

  useEffect(() => {
    const onResize = () => {
      const narrow = window.innerWidth < NARROW_WINDOW;
      if (narrow && !isCollapsed.current) {
        byWidth.current = true;
        setCollapsedState(true);
      } else if (!narrow && byWidth.current) {
        byWidth.current = false;
        setCollapsedState(false);
      }
    };
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [isCollapsed]);

  const startResize = (event: React.MouseEvent) => {
    event.preventDefault();
    const body = document.body.style;
    body.cursor = "ew-resize";
    body.userSelect = "none";
    const onMove = (move: MouseEvent) => {
      if (move.clientX >= SIDEBAR_WIDTH.min && move.clientX <= SIDEBAR_WIDTH.max) setWidth(move.clientX);
    };
    const onUp = () => {
      body.cursor = "";
      body.userSelect = "";
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
  };

  return { width, collapsed, setCollapsed, startResize };
}
