// The kinds of session a terminal can be on, and what differs between them outside the terminal itself: how
// the session is ended and where its log is.
import { consoles } from "./api/consoles";
import { localShells } from "./api/local";
import { ssh } from "./api/remote";

// Telnet and serial sessions are consoles: the line carries the terminal and nothing else rides it.
export type ConsoleKind = "telnet" | "serial";
export type SessionKind = "ssh" | "local" | ConsoleKind;

export function isConsoleProtocol(protocol: string | null | undefined): protocol is ConsoleKind {
  return protocol === "telnet" || protocol === "serial";
}

// A tab's kind of session, from its type and protocol.
export function sessionKindOf(tab: { type: string; isLocal?: boolean; protocol?: string }): SessionKind {
  if (tab.type === "local-terminal" || tab.isLocal === true) return "local";
  return isConsoleProtocol(tab.protocol) ? tab.protocol : "ssh";
}

export function endSession(kind: SessionKind, sessionId: string): Promise<unknown> {
  if (kind === "local") return localShells.stop(sessionId);
  return isConsoleProtocol(kind) ? consoles.disconnect(sessionId) : ssh.disconnect(sessionId);
}

export function sessionLogPath(kind: SessionKind, sessionId: string): Promise<string | null> {
  if (kind === "local") return localShells.logPath(sessionId);
  return isConsoleProtocol(kind) ? consoles.logPath(sessionId) : ssh.logPath(sessionId);
}
