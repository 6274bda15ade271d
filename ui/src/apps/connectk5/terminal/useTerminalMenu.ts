import { useState, type MouseEvent } from "react";

export interface TerminalMenuAt {
  x: number;
  y: number;
  // The terminal's selection when the menu opened, for Copy and Search Google.
  selection: string;
}

// The terminal's context menu: where it opened and what was selected then.
export function useTerminalMenu(selection: () => string | undefined) {
  const [menu, setMenu] = useState<TerminalMenuAt | null>(null);
  const openAt = (event: Pick<MouseEvent, "clientX" | "clientY" | "preventDefault">) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, selection: (selection() ?? "").trim() });
  };
  const close = () => setMenu(null);
  return { menu, openAt, close };
}
