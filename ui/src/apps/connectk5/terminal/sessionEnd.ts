import type { SshExit } from "../../../lib/contract/events";

// How a session ended by itself: a shell's exit, or a console line's end told as a sentence.
export type SessionEnd = SshExit & { reason?: string };

// The panel's line for a session that ended itself; a lost connection keeps its own panel.
export function sessionEndText(exit: SessionEnd): string {
  if (exit.reason) return `${exit.reason} The terminal is no longer active.`;
  const how = exit.exit_status === null ? "was ended by a signal" : `exited with status ${exit.exit_status}`;
  return `The remote shell ${how}. The terminal is no longer active.`;
}

// Where a lost session's reconnecting stands, as its panel words it.
export interface ReconnectState {
  reconnecting: boolean;
  trying: boolean;
  counting: boolean;
  autoReconnectOn: boolean;
  stopped: string | null;
  // What was lost: "SSH" when not said, "telnet" for a telnet connection.
  session?: string;
}

// The panel's line for a lost connection.
export function lostConnectionText(state: ReconnectState) {
  const { reconnecting, trying, counting, autoReconnectOn, stopped, session = "SSH" } = state;
  const lost = `The ${session} session has been disconnected.`;
  if (reconnecting || trying) return `${lost} Connecting again…`;
  if (counting || (autoReconnectOn && !stopped)) return `${lost} It connects again by itself.`;
  return `${lost} The terminal is no longer active.`;
}

// The panel's button: what pressing it does now.
export const reconnectLabel = ({ reconnecting, counting }: Pick<ReconnectState, "reconnecting" | "counting">) =>
  reconnecting ? "Reconnecting..." : counting ? "Reconnect now" : "Reconnect";
