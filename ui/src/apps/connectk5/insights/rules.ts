import type { CurrentMetrics, NetworkConnection, OsType, Service } from "../../../lib/contract/records";

// The dashboard's pure rules: series, names, byte texts, colours, filters and connection loss.

export const MAX_SAMPLES = 60;
export const REFRESH_INTERVALS = [1000, 3000, 5000, 10000, 30000];
export const DEFAULT_INTERVAL = 10000;
export const CACHE_MAX_AGE_MS = 120000;
export const RECONNECT_DELAY_MS = 5000;
export const MAX_RECONNECT_ATTEMPTS = 3;

export interface Sample {
  timestamp: number;
  value: number;
}

export interface Series {
  cpu: Sample[];
  memory: Sample[];
  swap: Sample[];
  networkIn: Sample[];
  networkOut: Sample[];
}

export const emptySeries = (): Series => ({ cpu: [], memory: [], swap: [], networkIn: [], networkOut: [] });

const keep = (list: Sample[], sample: Sample) => [...list, sample].slice(-MAX_SAMPLES);

// One sample per series, each keeping its last 60.
export function appendMetrics(series: Series, m: CurrentMetrics, timestamp: number): Series {
  return {
    cpu: keep(series.cpu, { timestamp, value: m.cpu_percent }),
    memory: keep(series.memory, { timestamp, value: m.memory_percent }),
    swap: keep(series.swap, { timestamp, value: m.swap_percent }),
    networkIn: keep(series.networkIn, { timestamp, value: m.network_in_rate }),
    networkOut: keep(series.networkOut, { timestamp, value: m.network_out_rate }),
  };
}

const OS_NAMES: Record<string, string> = { RedHat: "Red Hat", Arch: "Arch Linux" };

export function osDisplayName(os: OsType): string {
  if (os.type === "Other") return os.value;
  return OS_NAMES[os.type] ?? os.type;
}

// Two decimals at most, trailing zeros dropped.
export function formatInsightBytes(bytes: number): string {
  if (!bytes || bytes <= 0) return "0 Bytes";
  const units = ["Bytes", "KB", "MB", "GB", "TB"];
  const k = Math.min(Math.max(Math.floor(Math.log(bytes) / Math.log(1024)), 0), units.length - 1);
  return `${parseFloat((bytes / 1024 ** k).toFixed(2))} ${units[k]}`;
}

export const formatInsightRate = (bytesPerSecond: number) => `${formatInsightBytes(bytesPerSecond)}/s`;

// A metrics failure that means the session is gone; the words are matched exactly, case included.
export function isConnectionLoss(text: string): boolean {
  return text.includes("connection") || text.includes("timeout") || text.includes("SSH");
}

export function isPermissionError(text: string): boolean {
  const lower = text.toLowerCase();
  return lower.includes("permission") || lower.includes("denied");
}

export const TERTIARY = "var(--text-tertiary)";

export function serviceStateColor(state: string): string {
  if (state === "active") return "#10b981";
  if (state === "inactive") return TERTIARY;
  if (state === "failed") return "#ef4444";
  return "#f59e0b";
}

export function connectionStateColor(state: string): string {
  const s = state.toLowerCase();
  if (s.includes("established")) return "#10b981";
  if (s.includes("listen")) return "#3b82f6";
  if (s.includes("close")) return "#ef4444";
  if (s.includes("time_wait")) return "#f59e0b";
  return TERTIARY;
}

export type ServiceFilter = "all" | "active" | "inactive" | "failed";

export function filterServices(services: Service[], search: string, filter: ServiceFilter): Service[] {
  const q = search.toLowerCase();
  return services.filter(
    (s) =>
      (filter === "all" || s.active_state === filter) &&
      (s.name.toLowerCase().includes(q) || s.description.toLowerCase().includes(q)),
  );
}

export function filterConnections(connections: NetworkConnection[], search: string): NetworkConnection[] {
  const q = search.toLowerCase();
  return connections.filter((c) =>
    [c.protocol, c.local_address, c.remote_address, c.state, c.process].some((field) =>
      field.toLowerCase().includes(q),
    ),
  );
}

export type ServiceAction = "start" | "stop" | "restart" | "enable" | "disable";

// Which actions a row offers for its state.
export function serviceActions(activeState: string): ServiceAction[] {
  return [activeState === "active" ? "stop" : "start", "restart", "enable", "disable"];
}

export const CONFIRMED_ACTIONS: ServiceAction[] = ["stop", "disable"];

// The session-storage copy of the system facts: used only while both keys are there and it is young.
export function cacheKeys(sessionId: string): { info: string; time: string } {
  return { info: `system_info_${sessionId}`, time: `system_info_${sessionId}_time` };
}

export function readCachedInfo<T>(storage: Storage, sessionId: string, now: number): T | null {
  const keys = cacheKeys(sessionId);
  const text = storage.getItem(keys.info);
  const time = storage.getItem(keys.time);
  if (text === null || time === null) return null;
  if (!(now - Number(time) < CACHE_MAX_AGE_MS)) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

// The core's answer for a host where systemd is not the running service manager: the sentence to show, or
// null for any other failure.
export function serviceManagerMissing(error: string): string | null {
  const at = error.indexOf("Service manager unavailable");
  return at < 0 ? null : error.slice(at);
}
