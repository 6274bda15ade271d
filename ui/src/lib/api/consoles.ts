// Console terminals: telnet connections to saved servers and serial lines, typed into like any terminal.
import { invoke, listen, type EventHandler } from "../bridge";
import type { Bytes, SerialSettings } from "../contract/records";
import { sessionEvents, type ConsoleEnded } from "../contract/events";

export const telnet = {
  // Answers the new session id. `logged` false: never logged, whatever the settings say.
  connect: (serverId: string, logged = true) => invoke("telnet_connect", { serverId, ...(logged ? {} : { logged }) }),
};

export const serial = {
  devices: () => invoke("serial_list_devices"),
  // Answers the new session id. `logged` false: never logged, whatever the settings say.
  connect: (settings: SerialSettings, logged = true) =>
    invoke("serial_connect", { settings, ...(logged ? {} : { logged }) }),
  // A saved serial line; answers the new session id.
  connectServer: (serverId: string, logged = true) =>
    invoke("serial_connect_server", { serverId, ...(logged ? {} : { logged }) }),
};

export const consoles = {
  sendInput: (sessionId: string, data: Bytes) => invoke("console_send_input", { sessionId, data }),
  resize: (sessionId: string, cols: number, rows: number) =>
    invoke("console_resize_terminal", { sessionId, cols, rows }),
  setVisible: (sessionId: string, visible: boolean) => invoke("console_terminal_visible", { sessionId, visible }),
  sendBreak: (sessionId: string) => invoke("console_send_break", { sessionId }),
  // The session's log file, null when it is not logged.
  logPath: (sessionId: string) => invoke("console_session_log_path", { sessionId }),
  disconnect: (sessionId: string) => invoke("console_disconnect", { sessionId }),
  onOutput: (sessionId: string, handler: EventHandler<Uint8Array>) =>
    listen(sessionEvents.consoleOutput(sessionId), handler, { bytes: "typed" }),
  // Once, when the line ended by itself (not after a disconnect).
  onEnded: (sessionId: string, handler: EventHandler<ConsoleEnded>) =>
    listen(sessionEvents.consoleEnded(sessionId), handler),
};
