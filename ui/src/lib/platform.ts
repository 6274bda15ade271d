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

// The desktop's text scale, which the page's type follows as GTK's own text does: 1 without a host, and
// kept between 0.5 and 3 whatever the host says.
export function textScale(): number {
  const scale = osFacts()?.textScale;
  if (typeof scale !== "number" || !Number.isFinite(scale) || scale <= 0) return 1;
  return Math.min(3, Math.max(0.5, scale));
}
