import type { SshExit } from "../../../lib/contract/events";

// The panel's line for a shell that ended itself; a lost connection keeps its own panel.
export function sessionEndText(exit: SshExit): string {
  const how = exit.exit_status === null ? "was ended by a signal" : `exited with status ${exit.exit_status}`;
  return `The remote shell ${how}. The terminal is no longer active.`;
}
