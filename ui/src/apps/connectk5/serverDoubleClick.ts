import { openServerDefault } from "../../store/openers";
import type { Server } from "../../store/types";

// The second click of a double-click on a server never lands on its row: the first click shows the server's
// workspace (the sidebar turns to its sessions, or a question covers the window). So a double-click is told
// by its time: one anywhere, soon after a server's row was clicked.
const WITHIN_MS = 800;
let last: { server: Server; at: number } | null = null;

export function noteServerClick(server: Server): void {
  last = { server, at: Date.now() };
}

export function onDoubleClick(): void {
  const clicked = last;
  last = null;
  if (clicked && Date.now() - clicked.at <= WITHIN_MS) openServerDefault(clicked.server);
}
