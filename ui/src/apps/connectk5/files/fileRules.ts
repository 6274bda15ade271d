// Pure rules of the file manager: paths, names, sort orders, connection faults.
import type { FileEntry } from "../../../lib/contract/records";
import { keepMenuInWindow } from "../../../lib/menuPlacement";

const NOT_CONNECTION = ["no such file", "permission denied", "directory not empty", "file exists"];
const CONNECTION = ["disconnect", "connection lost", "connection reset", "connection refused", "broken pipe", "network unreachable"];

// True when an error means the session is gone rather than that one operation failed.
export function isConnectionError(error: string): boolean {
  const text = error.toLowerCase();
  if (NOT_CONNECTION.some((s) => text.includes(s))) return false;
  return CONNECTION.some((s) => text.includes(s));
}

// A listed name is joined to a local folder only when it stays one entry inside it.
export function isPlainEntryName(name: string): boolean {
  if (name === "" || name === "." || name === "..") return false;
  return !/[/\\\0]/.test(name);
}

// Windows-style paths (a backslash and no leading "/") keep their separator.
export function separatorFor(path: string): string {
  return path.includes("\\") && !path.startsWith("/") ? "\\" : "/";
}

export function joinPath(dir: string, name: string): string {
  const sep = separatorFor(dir);
  return dir.endsWith(sep) ? `${dir}${name}` : `${dir}${sep}${name}`;
}

// The new path of `path` once renamed to `newName`, in the same folder.
export function renamedPath(path: string, newName: string): string {
  const sep = separatorFor(path);
  const cut = path.lastIndexOf(sep);
  return cut < 0 ? newName : `${path.slice(0, cut)}${sep}${newName}`;
}

export function parentPath(path: string): string {
  const sep = separatorFor(path);
  const trimmed = path.length > 1 && path.endsWith(sep) ? path.slice(0, -1) : path;
  const cut = trimmed.lastIndexOf(sep);
  if (cut <= 0) return sep === "/" ? "/" : trimmed;
  return trimmed.slice(0, cut);
}

export type SortOrder = "name-asc" | "name-desc" | "size-asc" | "size-desc" | "date-asc" | "date-desc";

export const SORT_LABELS: Record<SortOrder, string> = {
  "name-asc": "Name (A-Z)",
  "name-desc": "Name (Z-A)",
  "size-asc": "Size (smallest)",
  "size-desc": "Size (largest)",
  "date-asc": "Date (oldest)",
  "date-desc": "Date (newest)",
};

// Directories first, then the chosen order.
export function sortEntries(entries: FileEntry[], order: SortOrder): FileEntry[] {
  const [key, dir] = order.split("-") as ["name" | "size" | "date", "asc" | "desc"];
  const sign = dir === "asc" ? 1 : -1;
  const byKey = (a: FileEntry, b: FileEntry): number => {
    if (key === "size") return a.size - b.size;
    if (key === "date") return (Date.parse(a.modified) || 0) - (Date.parse(b.modified) || 0);
    return a.name.localeCompare(b.name);
  };
  return [...entries].sort((a, b) => {
    if (a.is_directory !== b.is_directory) return a.is_directory ? -1 : 1;
    return sign * byKey(a, b) || a.name.localeCompare(b.name);
  });
}

export const ROW_MENU_WIDTH = 250;
export const ROW_MENU_HEIGHT = 120;
const ROW_MENU_MARGIN = 10;

// The row menu opens at the pointer but stays a margin inside the window.
export function placeRowMenu(x: number, y: number, width: number, height: number): { x: number; y: number } {
  return keepMenuInWindow({ x, y }, { width: ROW_MENU_WIDTH, height: ROW_MENU_HEIGHT }, { width, height }, ROW_MENU_MARGIN);
}
