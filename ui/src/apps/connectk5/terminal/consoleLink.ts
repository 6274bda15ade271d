// The terminal's link to a console session (a telnet connection, a serial line), and the link for each kind.
import { consoles } from "../../../lib/api/consoles";
import type { SessionKind } from "../../../lib/sessionKind";
import { createTerminalSession, localLink, sshLink, type SessionHooks, type SessionLink } from "./terminalSession";

const encoder = new TextEncoder();

// A console takes UTF-8 bytes and ends once, with its reason, when its line ends by itself. A telnet line that
// ends (the server closed it, the network dropped it) is a lost connection, tried again as an SSH one is.
function consoleLink(sessionId: string, endIsLoss: boolean): SessionLink {
  return {
    send: (data) => consoles.sendInput(sessionId, Array.from(encoder.encode(data))),
    resize: (cols, rows) => consoles.resize(sessionId, cols, rows),
    visible: (visible) => consoles.setVisible(sessionId, visible),
    attach(_term, writer, hooks) {
      const unlisten = [
        consoles.onOutput(sessionId, (bytes) => writer.push(bytes)),
        consoles.onEnded(sessionId, ({ reason }) => {
          // Behind the output still waiting for the emulator.
          if (endIsLoss) {
            // The reason names the server as it was saved: no control character of it reaches the emulator.
            void writer.push(`\r\n\x1b[31m[DISCONNECTED]\x1b[0m ${reason.replace(/\p{Cc}/gu, "")}\r\n`);
            hooks.onEnd?.(null);
            return;
          }
          void writer.push(`\r\n\x1b[2m[SESSION ENDED]\x1b[0m\r\n`);
          hooks.onEnd?.({ exit_status: null, reason });
        }),
      ];
      return unlisten;
    },
  };
}

const LINKS: Record<SessionKind, (sessionId: string) => SessionLink> = {
  ssh: sshLink,
  local: localLink,
  telnet: (sessionId) => consoleLink(sessionId, true),
  serial: (sessionId) => consoleLink(sessionId, false),
};

export const terminalSessionFor = (kind: SessionKind, sessionId: string, hooks?: SessionHooks) =>
  createTerminalSession(sessionId, LINKS[kind](sessionId), hooks);
