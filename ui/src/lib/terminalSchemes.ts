// Colour schemes for terminals: a handful of well-known ones, those the user imported, and which one a
// terminal is drawn with: its server's, else the nearest folder's, else the default, else the app's theme.
import type { ITheme } from "@xterm/xterm";

export interface TerminalScheme {
  name: string;
  foreground: string;
  background: string;
  cursor: string;
  // The sixteen ANSI colours: black, red, green, yellow, blue, magenta, cyan, white, then their bright ones.
  colors: string[];
  selection?: string;
}

// Saved in the preferences as "terminalSchemes" (they travel with the profile's sync); the servers' and
// folders' own choices are fields of their records.
export interface SchemeSettings {
  default?: string | null;
  imported?: TerminalScheme[];
}

export const MAX_SCHEME_NAME = 64;
export const ANSI_NAMES = [
  "black",
  "red",
  "green",
  "yellow",
  "blue",
  "magenta",
  "cyan",
  "white",
  "brightBlack",
  "brightRed",
  "brightGreen",
  "brightYellow",
  "brightBlue",
  "brightMagenta",
  "brightCyan",
  "brightWhite",
] as const;

const scheme = (name: string, fg: string, bg: string, cursor: string, colors: string): TerminalScheme => ({
  name,
  foreground: fg,
  background: bg,
  cursor,
  colors: colors.split(" "),
});

const SOLARIZED =
  "#073642 #dc322f #859900 #b58900 #268bd2 #d33682 #2aa198 #eee8d5 " +
  "#002b36 #cb4b16 #586e75 #657b83 #839496 #6c71c4 #93a1a1 #fdf6e3";
const TANGO =
  "#2e3436 #cc0000 #4e9a06 #c4a000 #3465a4 #75507b #06989a #d3d7cf " +
  "#555753 #ef2929 #8ae234 #fce94f #729fcf #ad7fa8 #34e2e2 #eeeeec";

// Their published values.
export const BUILTIN_SCHEMES: TerminalScheme[] = [
  scheme("Solarized Dark", "#839496", "#002b36", "#93a1a1", SOLARIZED),
  scheme("Solarized Light", "#657b83", "#fdf6e3", "#586e75", SOLARIZED),
  scheme(
    "Dracula",
    "#f8f8f2",
    "#282a36",
    "#f8f8f2",
    "#21222c #ff5555 #50fa7b #f1fa8c #bd93f9 #ff79c6 #8be9fd #f8f8f2 " +
      "#6272a4 #ff6e6e #69ff94 #ffffa5 #d6acff #ff92df #a4ffff #ffffff",
  ),
  scheme(
    "Gruvbox Dark",
    "#ebdbb2",
    "#282828",
    "#ebdbb2",
    "#282828 #cc241d #98971a #d79921 #458588 #b16286 #689d6a #a89984 " +
      "#928374 #fb4934 #b8bb26 #fabd2f #83a598 #d3869b #8ec07c #ebdbb2",
  ),
  scheme(
    "Nord",
    "#d8dee9",
    "#2e3440",
    "#d8dee9",
    "#3b4252 #bf616a #a3be8c #ebcb8b #81a1c1 #b48ead #88c0d0 #e5e9f0 " +
      "#4c566a #bf616a #a3be8c #ebcb8b #81a1c1 #b48ead #8fbcbb #eceff4",
  ),
  scheme("Tango Dark", "#d3d7cf", "#2e3436", "#d3d7cf", TANGO),
  scheme("Tango Light", "#2e3436", "#eeeeec", "#2e3436", TANGO),
];

const COLOR = /^#[0-9a-f]{6}$/;

function isScheme(s: unknown): s is TerminalScheme {
  const t = s as TerminalScheme;
  return (
    !!t &&
    typeof t.name === "string" &&
    t.name.length > 0 &&
    [t.foreground, t.background, t.cursor].every((c) => COLOR.test(String(c))) &&
    Array.isArray(t.colors) &&
    t.colors.length === 16 &&
    t.colors.every((c) => COLOR.test(String(c)))
  );
}

export function settingsOf(saved: unknown): SchemeSettings {
  return saved && typeof saved === "object" ? (saved as SchemeSettings) : {};
}

// The imported schemes the preferences hold, as far as they are schemes.
export function importedSchemes(saved: unknown): TerminalScheme[] {
  const list = settingsOf(saved).imported;
  return Array.isArray(list) ? list.filter(isScheme) : [];
}

// Every scheme to choose from: the built-in ones, then the imported ones.
export function allSchemes(saved: unknown): TerminalScheme[] {
  return [...BUILTIN_SCHEMES, ...importedSchemes(saved)];
}

export function defaultSchemeName(saved: unknown): string | null {
  const name = settingsOf(saved).default;
  return typeof name === "string" && name ? name : null;
}

// The scheme a terminal is drawn with: the first of the server's own, its folders' (nearest first) and the
// default that names a known scheme; none when none does (the app's theme then draws it).
export function schemeFor(saved: unknown, own: string | null, folderSchemes: (string | null)[]): TerminalScheme | null {
  const known = allSchemes(saved);
  for (const name of [own, ...folderSchemes, defaultSchemeName(saved)]) {
    const found = name ? known.find((s) => s.name === name) : undefined;
    if (found) return found;
  }
  return null;
}

// The preferences with `scheme` added; one of the same name is replaced, and a built-in name gets a suffix
// so the built-in one stays as it is. Answers the settings and the name it was saved under.
export function withImported(saved: unknown, scheme: TerminalScheme): { settings: SchemeSettings; name: string } {
  const settings = settingsOf(saved);
  const builtin = BUILTIN_SCHEMES.some((s) => s.name === scheme.name);
  const name = builtin ? `${scheme.name.slice(0, MAX_SCHEME_NAME - 11)} (imported)` : scheme.name;
  const imported = importedSchemes(saved).filter((s) => s.name !== name);
  return { settings: { ...settings, imported: [...imported, { ...scheme, name }] }, name };
}

// The profile keeps each preference in at most 4 KiB: room for about fifteen imported schemes.
export const MAX_SAVED_SCHEMES_TEXT = 4096;
export const fitsSaved = (settings: SchemeSettings) => JSON.stringify(settings).length <= MAX_SAVED_SCHEMES_TEXT;

export function withoutImported(saved: unknown, name: string): SchemeSettings {
  const settings = settingsOf(saved);
  return {
    ...settings,
    imported: importedSchemes(saved).filter((s) => s.name !== name),
    default: settings.default === name ? null : settings.default,
  };
}

export function schemeTheme(s: TerminalScheme): ITheme {
  const theme: ITheme = {
    foreground: s.foreground,
    background: s.background,
    cursor: s.cursor,
    cursorAccent: s.background,
    selectionBackground: s.selection ?? `${s.foreground}40`,
  };
  ANSI_NAMES.forEach((key, i) => (theme[key] = s.colors[i]));
  return theme;
}
