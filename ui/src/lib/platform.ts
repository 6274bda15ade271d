import { osFacts } from "./bridge";

// The operating-system type from the host's facts, in lower case; a plain browser guesses from its platform.
export function osType(): string {
  const type = osFacts()?.type;
  if (typeof type === "string" && type) return type.toLowerCase();
  return navigator.platform.toUpperCase().includes("MAC") ? "macos" : "windows";
}

export function isMac(): boolean {
  return osType() === "macos";
}

// Ctrl everywhere but macOS, where it is Cmd.
export function hasShortcutModifier(event: KeyboardEvent): boolean {
  return isMac() ? event.metaKey : event.ctrlKey;
}
