import type { StatusSample } from "../../../lib/contract/records";

// The status strip's pure rules: which terminals show it, what two samples say, and how it is written.

export const STATUS_REFRESH_MS = 4000;
// The processor's share and the rates need a second sample: it comes this soon after a first one.
export const STATUS_FOLLOW_UP_MS = 1000;
// Samples further apart than this (the terminal was hidden meanwhile) are not paired: their average would
// pass for the present.
const MAX_PAIR_SECONDS = 15;

// Whether `next` follows `previous` closely enough to make a pair (same boot, a short while on).
export function pairs(previous: StatusSample | null, next: StatusSample): previous is StatusSample {
  if (!previous) return false;
  const seconds = next.uptime_seconds - previous.uptime_seconds;
  return seconds > 0 && seconds <= MAX_PAIR_SECONDS;
}

// The processor's busy share between two samples, 0-100; null without a pair or when no tick passed.
export function cpuShare(previous: StatusSample | null, next: StatusSample): number | null {
  if (!pairs(previous, next)) return null;
  const total = next.cpu_total_ticks - previous.cpu_total_ticks;
  const busy = next.cpu_busy_ticks - previous.cpu_busy_ticks;
  if (!(total > 0)) return null;
  return Math.min(100, Math.max(0, (busy / total) * 100));
}

// Bytes per second received and sent between two samples; a counter that went back (an interface gone)
// counts 0.
export function networkRates(previous: StatusSample | null, next: StatusSample): { in: number; out: number } | null {
  if (!pairs(previous, next)) return null;
  const seconds = next.uptime_seconds - previous.uptime_seconds;
  const rate = (before: number, after: number) => Math.max(0, after - before) / seconds;
  return {
    in: rate(previous.network_received, next.network_received),
    out: rate(previous.network_sent, next.network_sent),
  };
}

// Short sizes for a narrow strip: "512 B", "1.5 KB", "34 MB", "7.6 GB".
export function compactBytes(bytes: number): string {
  const units = ["B", "KB", "MB", "GB", "TB", "PB"];
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || value >= 10 ? 0 : 1;
  return `${value.toFixed(digits)} ${units[unit]}`;
}

export const percentText = (percent: number) => `${Math.round(Math.min(100, Math.max(0, percent)))}%`;

export const loadText = (s: StatusSample) => [s.load_1, s.load_5, s.load_15].map((n) => n.toFixed(2)).join(" ");

export interface StripField {
  key: "cpu" | "memory" | "disk" | "network" | "load";
  label: string;
  value: string;
  // The longer form, shown on hover.
  detail: string;
}

const WAITING = "…";

// The strip's fields from the latest sample and the one before it.
export function stripFields(previous: StatusSample | null, latest: StatusSample): StripField[] {
  const cpu = cpuShare(previous, latest);
  const rates = networkRates(previous, latest);
  const usedOf = (used: number, total: number) => `${compactBytes(used)} of ${compactBytes(total)}`;
  return [
    {
      key: "cpu",
      label: "CPU",
      value: cpu === null ? WAITING : percentText(cpu),
      detail: cpu === null ? "Processor use: measuring" : `Processor use: ${cpu.toFixed(1)}%`,
    },
    {
      key: "memory",
      label: "Mem",
      value: percentText(latest.memory_percent),
      detail: `Memory: ${usedOf(latest.memory_used, latest.memory_total)} used`,
    },
    {
      key: "disk",
      label: "Disk /",
      value: percentText(latest.disk_percent),
      detail: `Disk of /: ${usedOf(latest.disk_used, latest.disk_total)} used`,
    },
    {
      key: "network",
      label: "Net",
      value: rates ? `↓ ${compactBytes(rates.in)}/s ↑ ${compactBytes(rates.out)}/s` : WAITING,
      detail: rates ? "Network, all interfaces: received and sent per second" : "Network: measuring",
    },
    { key: "load", label: "Load", value: loadText(latest), detail: "Load average over 1, 5 and 15 minutes" },
  ];
}

// The marker's hover text for a host whose figures cannot be read.
export function hiddenReason(error: string): string {
  return `Status strip hidden: ${error.replace(/^SSH error: /, "")}. Click to try again.`;
}
