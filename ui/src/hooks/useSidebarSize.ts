import { useEffect, useState } from "react";

// The sub-applications' sidebars: dragged between these widths, collapsed (never expanded) when the window narrows.
export const SIDEBAR_WIDTH = { initial: 320, min: 280, max: 600, collapsed: 64 };
const NARROW_WINDOW = 1024;

export function useSidebarSize() {
  const [width, setWidth] = useState(SIDEBAR_WIDTH.initial);
  const [collapsed, setCollapsed] = useState(() => window.innerWidth < NARROW_WINDOW);

  useEffect(() => {
    const onResize = () => window.innerWidth < NARROW_WINDOW && setCollapsed(true);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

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
