import type { PasswordOptions, PortForwardInput } from "../../../lib/contract/records";

// The tools' pure rules: colours, strengths, byte counts and the forward form's checks.

export type StatusColor = "success" | "error" | "warning" | "info";

const STATUS_COLORS: Record<"dark" | "light", Record<StatusColor, string>> = {
  dark: { success: "#0dbc79", error: "#cd3131", warning: "#e5e510", info: "#2472c8" },
  light: { success: "#059669", error: "#dc2626", warning: "#d97706", info: "#0451a5" },
};

export function statusColor(theme: "dark" | "light", name: StatusColor): string {
  return STATUS_COLORS[theme][name];
}

// One decimal, units up to GB.
export function formatTransferred(bytes: number): string {
  if (!bytes || bytes <= 0) return "0 B";
  const units = ["B", "KB", "MB", "GB"];
  const k = Math.min(Math.max(Math.floor(Math.log(bytes) / Math.log(1024)), 0), units.length - 1);
  return `${(bytes / 1024 ** k).toFixed(1)} ${units[k]}`;
}

export interface PassphraseStrength {
  label: "None" | "Weak" | "Fair" | "Good" | "Strong";
  percent: number;
  color: StatusColor;
}

// By length in characters only.
export function passphraseStrength(passphrase: string): PassphraseStrength {
  const n = [...passphrase].length;
  const [label, percent]: [PassphraseStrength["label"], number] =
    n === 0 ? ["None", 0] : n < 8 ? ["Weak", 25] : n < 12 ? ["Fair", 50] : n < 16 ? ["Good", 75] : ["Strong", 100];
  return { label, percent, color: percent >= 75 ? "success" : percent >= 50 ? "info" : "warning" };
}

const STRENGTH_PERCENT: Record<string, number> = { weak: 20, fair: 40, good: 60, strong: 80, "very-strong": 100 };

export function passwordStrengthPercent(strength: string): number {
  return STRENGTH_PERCENT[strength] ?? 0;
}

// "very-strong" reads "Very Strong".
export function strengthLabel(strength: string): string {
  return strength
    .replace(/-/g, " ")
    .split(" ")
    .map((word) => (word ? word[0].toUpperCase() + word.slice(1) : word))
    .join(" ");
}

export function passwordStrengthColor(percent: number): StatusColor {
  return percent >= 80 ? "success" : percent >= 60 ? "info" : percent >= 40 ? "warning" : "error";
}

export const DEFAULT_PASSWORD_OPTIONS: PasswordOptions = {
  length: 20,
  uppercase: true,
  lowercase: true,
  numbers: true,
  symbols: true,
  easyToRead: false,
  easyToSay: false,
  allCharacters: false,
  excludeChars: "",
  minUppercase: 1,
  minLowercase: 1,
  minNumbers: 1,
  minSymbols: 1,
};

export function hasCharacterType(options: PasswordOptions): boolean {
  return options.uppercase || options.lowercase || options.numbers || options.symbols;
}

// A number field's text as a whole number, 0 when it cannot be read.
export function wholeNumber(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}

// The newest first, at most five.
export function pushHistory(history: string[], password: string): string[] {
  return [password, ...history].slice(0, 5);
}

export const DEFAULT_FORWARD: PortForwardInput = {
  name: "",
  type: "local-to-remote",
  localPort: 3000,
  remoteHost: "localhost",
  remotePort: 3000,
  autoStart: false,
  autoReconnect: true,
};

const validPort = (port: number) => Number.isInteger(port) && port >= 1 && port <= 65535;

// The first failed check's text, in the form's order, or "" when the form may be sent.
export function forwardFormError(form: PortForwardInput): string {
  if (!form.name.trim()) return "Please enter a profile name";
  if (!validPort(form.localPort)) return "Local port must be between 1 and 65535";
  if (form.type !== "dynamic") {
    if (!validPort(form.remotePort)) return "Remote port must be between 1 and 65535";
    if (!form.remoteHost.trim()) return "Please enter a remote host";
  }
  return "";
}

// A forward as its list shows it; a dynamic one has no remote end of its own (its listener is on loopback).
export function forwardSummary(f: Pick<PortForwardInput, "type" | "localPort" | "remoteHost" | "remotePort">): string {
  if (f.type === "dynamic") return `SOCKS on 127.0.0.1:${f.localPort}`;
  return `Local: ${f.localPort} → Remote: ${f.remoteHost}:${f.remotePort}`;
}
