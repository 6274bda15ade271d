// A terminal's session on a saved server: a console for a telnet server, an SSH shell for the others.
import { serial, telnet } from "../lib/api/consoles";
import { isConsoleProtocol, type ConsoleKind } from "../lib/sessionKind";
import { connectSsh } from "../lib/sshConnect";
import { useAppStore } from "./appStore";

// The server's protocol when its terminals are consoles, else null.
export function consoleProtocolOf(serverId: string): ConsoleKind | null {
  const protocol = useAppStore.getState().servers.find((s) => s.id === serverId)?.protocol;
  return isConsoleProtocol(protocol) ? protocol : null;
}

// What a terminal tab on the server carries beyond an SSH one's: its console protocol.
export function terminalTabFields(serverId: string): { protocol?: string } {
  const protocol = consoleProtocolOf(serverId);
  return protocol ? { protocol } : {};
}

// Answers the new session id. A console has no folder to start in, and a reconnect starts a new log.
export function connectTerminal(
  serverId: string,
  directory: string | null = null,
  continueLogOf: string | null = null,
  logged = true,
): Promise<string> {
  const consoleProtocol = consoleProtocolOf(serverId);
  if (consoleProtocol === "serial") return serial.connectServer(serverId, logged);
  if (consoleProtocol) return telnet.connect(serverId, logged);
  return connectSsh(serverId, directory, continueLogOf, logged);
}
