import type { TransferEndpoint } from "../../lib/contract/records";
import type { Server } from "../../store/types";

// "name:/path" for a saved server (its id when it is gone), the path itself for a local one.
export function endpointText(endpoint: TransferEndpoint, servers: Pick<Server, "id" | "name">[]): string {
  if (endpoint.kind === "local") return endpoint.path;
  const server = servers.find((s) => s.id === endpoint.serverId);
  return `${server?.name ?? endpoint.serverId}:${endpoint.path}`;
}

// "1 h 02 min", "3 min 05 s", "12 s".
export function durationText(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  const pad = (n: number) => String(n).padStart(2, "0");
  if (s >= 3600) return `${Math.floor(s / 3600)} h ${pad(Math.floor((s % 3600) / 60))} min`;
  if (s >= 60) return `${Math.floor(s / 60)} min ${pad(s % 60)} s`;
  return `${s} s`;
}
