import { openServerDefault } from "../../store/openers";
import type { Server } from "../../store/types";

// The second click of a double-click on a server never lands on its row: the first click shows the server's
// workspace (the sidebar turns to its sessions, or a question covers the window). So a double-click is told
// by its time: one anywhere, soon after a server's row was clicked. The double-click's own time stamp is
// compared, not the time its handler runs, so a page busy drawing what the first click opened still knows it.
const WITHIN_MS = 800;
let last: { server: Server; at: number } | null = null;

export function noteServerClick(server: Server): void {
  last = { server, at: performance.now() };
}

export function onDoubleClick(event: Event): void {
  const clicked = last;
  last = null;
  if (clicked && event.timeStamp - clicked.at <= WITHIN_MS) openServerDefault(clicked.server);
}
