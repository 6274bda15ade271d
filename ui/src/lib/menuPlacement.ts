// A context menu opens at the pointer but moves back inside the window (by `margin` from its edges) where it would cross one.
export function keepMenuInWindow(
  at: { x: number; y: number },
  menu: { width: number; height: number },
  window: { width: number; height: number },
  margin = 0,
): { x: number; y: number } {
  const fit = (pos: number, size: number, room: number) => Math.max(margin, Math.min(pos, room - size - margin));
  return { x: fit(at.x, menu.width, window.width), y: fit(at.y, menu.height, window.height) };
}
