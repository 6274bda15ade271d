// Reading the colour scheme files other terminals write: iTerm2's .itermcolors, Windows Terminal's JSON (a
// scheme, or a settings file with "schemes"), base16 YAML and Xresources. A file that is none of these, or
// lacks a colour, gives an error that says what is wrong; nothing is half taken.
import { ANSI_NAMES, MAX_SCHEME_NAME, type TerminalScheme } from "./terminalSchemes";

export const MAX_SCHEME_FILE = 1024 * 1024;

export class SchemeFileError extends Error {}

const fail = (message: string): never => {
  throw new SchemeFileError(message);
};

const hex2 = (n: number) =>
  Math.round(Math.min(1, Math.max(0, n)) * 255)
    .toString(16)
    .padStart(2, "0");

// "#rgb", "#rrggbb", "rrggbb" or X's "rgb:r/g/b" (1 to 4 hex digits each) as "#rrggbb"; null otherwise.
export function normalColor(text: string): string | null {
  const t = text.trim().replace(/^["']|["']$/g, "");
  let m = /^#?([0-9a-f]{6})$/i.exec(t);
  if (m) return `#${m[1].toLowerCase()}`;
  m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(t);
  if (m) return `#${m[1]}${m[1]}${m[2]}${m[2]}${m[3]}${m[3]}`.toLowerCase();
  m = /^rgb:([0-9a-f]{1,4})\/([0-9a-f]{1,4})\/([0-9a-f]{1,4})$/i.exec(t);
  if (m)
    return `#${m
      .slice(1, 4)
      .map((part) => hex2(parseInt(part, 16) / (16 ** part.length - 1)))
      .join("")}`;
  return null;
}

function cleanName(name: string, fallback: string): string {
  // eslint-disable-next-line no-control-regex
  const clean = name.replace(/[\u0000-\u001f\u007f]/g, "").trim();
  return [...(clean || fallback)].slice(0, MAX_SCHEME_NAME).join("");
}

function fileStem(fileName: string): string {
  const base = fileName.split(/[\\/]/).pop() ?? "";
  return base.replace(/\.[^.]*$/, "") || "Imported";
}

// ---- iTerm2 ----

function itermColor(dict: Element, key: string): string {
  const parts: Record<string, number> = {};
  const children = [...dict.children];
  children.forEach((child, i) => {
    const value = children[i + 1];
    if (child.tagName === "key" && value && (value.tagName === "real" || value.tagName === "integer"))
      parts[child.textContent ?? ""] = Number(value.textContent);
  });
  const rgb = ["Red Component", "Green Component", "Blue Component"].map((k) => parts[k]);
  if (rgb.some((v) => v === undefined || Number.isNaN(v)))
    fail(`The iTerm2 colour "${key}" has no red, green and blue`);
  return `#${rgb.map(hex2).join("")}`;
}

function parseIterm(text: string, fallback: string): TerminalScheme {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  const top = doc.querySelector("plist > dict");
  if (doc.querySelector("parsererror") || !top) fail("The iTerm2 scheme is not a readable property list");
  const entries = new Map<string, Element>();
  const children = [...top!.children];
  children.forEach((child, i) => {
    if (child.tagName === "key" && children[i + 1]?.tagName === "dict")
      entries.set(child.textContent ?? "", children[i + 1]);
  });
  const color = (key: string, fallbackKey?: string): string => {
    const dict = entries.get(key) ?? (fallbackKey ? entries.get(fallbackKey) : undefined);
    return dict ? itermColor(dict, key) : fail(`The iTerm2 scheme has no "${key}"`);
  };
  const colors = ANSI_NAMES.map((_, i) => color(`Ansi ${i} Color`));
  const foreground = color("Foreground Color");
  return {
    name: cleanName("", fallback),
    foreground,
    background: color("Background Color"),
    cursor: entries.has("Cursor Color") ? color("Cursor Color") : foreground,
    colors,
  };
}

// ---- Windows Terminal ----

// Windows Terminal calls magenta purple.
const WT_KEYS = ANSI_NAMES.map((n) => (n === "magenta" ? "purple" : n === "brightMagenta" ? "brightPurple" : n));

function wtScheme(o: Record<string, unknown>, fallback: string): TerminalScheme {
  const color = (key: string, alias?: string): string => {
    const value = o[key] ?? (alias ? o[alias] : undefined);
    if (value === undefined) return fail(`The Windows Terminal scheme has no "${key}" colour`);
    return normalColor(String(value)) ?? fail(`The Windows Terminal colour "${key}" is not a colour: ${String(value)}`);
  };
  const colors = WT_KEYS.map((key, i) => color(key, ANSI_NAMES[i]));
  const foreground = color("foreground");
  return {
    name: cleanName(typeof o.name === "string" ? o.name : "", fallback),
    foreground,
    background: color("background"),
    cursor: o.cursorColor === undefined ? foreground : color("cursorColor"),
    colors,
    ...(o.selectionBackground !== undefined ? { selection: color("selectionBackground") } : {}),
  };
}

function parseWindowsTerminal(text: string, fallback: string): TerminalScheme[] {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch (error) {
    return fail(`The Windows Terminal scheme is not valid JSON: ${(error as Error).message}`);
  }
  const list = Array.isArray(doc) ? doc : ((doc as { schemes?: unknown })?.schemes ?? [doc]);
  if (!Array.isArray(list) || list.length === 0 || !list.every((o) => o && typeof o === "object" && !Array.isArray(o)))
    return fail("The Windows Terminal file holds no colour scheme");
  return list.map((o) => wtScheme(o as Record<string, unknown>, fallback));
}

// ---- base16 ----

// The sixteen of base16's own terminal templates: base00..base0F to black, red, ... bright white.
const BASE16_ANSI = "00 08 0B 0A 0D 0E 0C 05 03 08 0B 0A 0D 0E 0C 07".split(" ");

function parseBase16(text: string, fallback: string): TerminalScheme {
  const fields = new Map<string, string>();
  for (const line of text.split(/\r?\n/)) {
    const m = /^\s*([A-Za-z0-9_-]+)\s*:\s*(.*?)\s*(?:#\s.*)?$/.exec(line);
    if (m) fields.set(m[1].toLowerCase(), m[2].replace(/^["']|["']$/g, ""));
  }
  const base = (n: string): string => {
    const value = fields.get(`base${n.toLowerCase()}`);
    if (value === undefined) return fail(`The base16 scheme has no base${n}`);
    return normalColor(value) ?? fail(`The base16 colour base${n} is not a colour: ${value}`);
  };
  const colors = BASE16_ANSI.map(base);
  return {
    name: cleanName(fields.get("scheme") ?? fields.get("name") ?? "", fallback),
    foreground: base("05"),
    background: base("00"),
    cursor: base("05"),
    colors,
  };
}

// ---- Xresources ----

function parseXresources(text: string, fallback: string): TerminalScheme {
  const defines = new Map<string, string>();
  const values = new Map<string, string>();
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    const define = /^#define\s+(\S+)\s+(\S+)/.exec(line);
    if (define) defines.set(define[1], define[2]);
    const colon = line.indexOf(":");
    if (line.startsWith("!") || line.startsWith("#") || colon < 0) continue;
    // "*.color0", "*color0", "URxvt*color0", "XTerm.vt100.foreground": the last part names the resource.
    const key = line.slice(0, colon).trim().split(/[*.]/).pop()!.toLowerCase();
    const value = line
      .slice(colon + 1)
      .trim()
      .split(/\s/)[0];
    values.set(key, defines.get(value) ?? value);
  }
  const color = (key: string): string => {
    const value = values.get(key.toLowerCase());
    if (value === undefined) return fail(`The Xresources file has no ${key}`);
    return normalColor(value) ?? fail(`The Xresources ${key} is not a colour: ${value}`);
  };
  const colors = ANSI_NAMES.map((_, i) => color(`color${i}`));
  const foreground = color("foreground");
  return {
    name: cleanName("", fallback),
    foreground,
    background: color("background"),
    cursor: values.has("cursorcolor") ? color("cursorColor") : foreground,
    colors,
  };
}

export const SCHEME_FILE_KINDS =
  "an iTerm2 .itermcolors file, a Windows Terminal .json, a base16 .yaml or an Xresources file";

// The schemes a file holds (Windows Terminal's settings may hold several), named after the file when it
// names none. The kind is told by the content; the name only breaks a tie.
export function parseSchemeFile(fileName: string, text: string): TerminalScheme[] {
  if (text.length > MAX_SCHEME_FILE) fail("The scheme file is larger than 1 MiB");
  const name = fileStem(fileName);
  const start = text.trimStart();
  if (start.startsWith("<")) return [parseIterm(text, name)];
  if (start.startsWith("{") || start.startsWith("[")) return parseWindowsTerminal(text, name);
  if (/^\s*base0[0-9a-f]\s*:/im.test(text)) return [parseBase16(text, name)];
  if (/^[^!\n]*color\d+\s*:/im.test(text) || /\.(xresources|xrdb|xdefaults)$/i.test(fileName))
    return [parseXresources(text, name)];
  return fail(`Not a colour scheme file: expected ${SCHEME_FILE_KINDS}`);
}
