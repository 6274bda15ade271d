import type { AccentKey } from "./preferences";

export type Theme = "light" | "dark";

interface AccentColor {
  name: string;
  light: string;
  lightHover: string;
  dark: string;
  darkHover: string;
}

// In the order of the picker.
export const ACCENT_COLORS: Record<AccentKey, AccentColor> = {
  red: { name: "Red", light: "#dc2626", lightHover: "#b91c1c", dark: "#ef4444", darkHover: "#f87171" },
  pink: { name: "Pink", light: "#db2777", lightHover: "#be185d", dark: "#ec4899", darkHover: "#f472b6" },
  green: { name: "Green", light: "#16a34a", lightHover: "#15803d", dark: "#22c55e", darkHover: "#4ade80" },
  teal: { name: "Teal", light: "#0d9488", lightHover: "#0f766e", dark: "#14b8a6", darkHover: "#2dd4bf" },
  blue: { name: "Blue", light: "#2563eb", lightHover: "#1d4ed8", dark: "#3b82f6", darkHover: "#60a5fa" },
  sky: { name: "Sky", light: "#0284c7", lightHover: "#0369a1", dark: "#0ea5e9", darkHover: "#38bdf8" },
  purple: { name: "Purple", light: "#7c3aed", lightHover: "#6d28d9", dark: "#8b5cf6", darkHover: "#a78bfa" },
  gold: { name: "Gold", light: "#ca8a04", lightHover: "#a16207", dark: "#eab308", darkHover: "#facc15" },
  slate: { name: "Slate", light: "#475569", lightHover: "#334155", dark: "#64748b", darkHover: "#94a3b8" },
};

function rgbOf(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

// The six variables the page sets on the root element for an accent in a theme; an unknown key keeps purple.
export function accentVariables(key: string, theme: Theme): Record<string, string> {
  const colour = ACCENT_COLORS[key as AccentKey] ?? ACCENT_COLORS.purple;
  const dark = theme === "dark";
  const main = dark ? colour.dark : colour.light;
  const rgb = rgbOf(main).join(", ");
  const rgba = (alpha: number) => `rgba(${rgb}, ${alpha})`;
  return {
    "--color-accent": main,
    "--color-accent-hover": dark ? colour.darkHover : colour.lightHover,
    "--color-accent-rgb": rgb,
    "--color-accent-light": rgba(dark ? 0.15 : 0.1),
    "--color-accent-dark": rgba(0.9),
    "--color-accent-glow": rgba(dark ? 0.25 : 0.3),
  };
}

export function applyAccent(key: string, theme: Theme, root: HTMLElement = document.documentElement): void {
  for (const [name, value] of Object.entries(accentVariables(key, theme))) root.style.setProperty(name, value);
}
