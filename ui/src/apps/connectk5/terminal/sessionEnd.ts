import type { SshExit } from "../../../lib/contract/events";

// How a session ended by itself: a shell's exit, or a console line's end told as a sentence.
export type SessionEnd = SshExit & { reason?: string };

// The panel's line for a session that ended itself; a lost connection keeps its own panel.
export function sessionEndText(exit: SessionEnd): string {
  if (exit.reason) return `${exit.reason} The terminal is no longer active.`;
  const how = exit.exit_status === null ? "was ended by a signal" : `exited with status ${exit.exit_status}`;
  return `The remote shell ${how}. The terminal is no longer active.`;
}
