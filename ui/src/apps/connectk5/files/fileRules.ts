// Pure rules of the file manager: paths, names, sort orders, connection faults.
import type { FileEntry } from "../../../lib/contract/records";
import { keepMenuInWindow } from "../../../lib/menuPlacement";

const NOT_CONNECTION = ["no such file", "permission denied", "directory not empty", "file exists"];
const CONNECTION = [
  "disconnect",
  "connection lost",
  "connection reset",
  "connection refused",
  "broken pipe",
  "network unreachable",
];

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

// Where a remote pane looks for its user's home, in order: the usual home, then the server's idea of it.
export function homeCandidates(user: string | undefined): string[] {
  if (user === "root") return ["/root", "~", "/"];
  return user ? [`/home/${user}`, "~", "/"] : ["~", "/"];
}

// A click on a row selects it alone; with Ctrl (additive) it toggles the row in the selection.
export function clickedSelection(prev: ReadonlySet<string>, path: string, additive: boolean): Set<string> {
  const next = new Set(additive ? prev : []);
  if (additive && prev.has(path)) next.delete(path);
  else next.add(path);
  return next;
}

export type SortOrder = "name-asc" | "name-desc" | "size-asc" | "size-desc" | "date-asc" | "date-desc";

export const SORT_LABELS: Record<SortOrder, string> = {
  "name-asc": "Name (A \u2192 Z)",
  "name-desc": "Name (Z \u2192 A)",
  "size-asc": "Size (Low \u2192 High)",
  "size-desc": "Size (High \u2192 Low)",
  "date-asc": "Date (Oldest First)",
  "date-desc": "Date (Newest First)",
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
  return keepMenuInWindow(
    { x, y },
    { width: ROW_MENU_WIDTH, height: ROW_MENU_HEIGHT },
    { width, height },
    ROW_MENU_MARGIN,
  );
}

// ---- texts of the panes and their dialogs ----------------------------------------------------------------

export const footerLabel = (verb: "Download" | "Upload" | "Delete", n: number) => `${verb} ${n} file(s)`;

export interface DeleteQuestion {
  message: string;
  confirmText: string;
}

// `folders` of the `count` selected are folders; `inside` counts what they hold: those entries go too.
export function deleteQuestion(count: number, folders = 0, inside = 0): DeleteQuestion {
  const noun = folders === 0 ? "file" : folders === count ? "folder" : "item";
  const what = count === 1 ? `this ${noun}` : `these ${count} ${noun}s`;
  const extra =
    inside > 0
      ? ` The selected folders hold ${inside} more item(s): ${count + inside} item(s) will be deleted in all.`
      : "";
  const title = noun.charAt(0).toUpperCase() + noun.slice(1);
  return {
    message: `Are you sure you want to delete ${what}? This action cannot be undone.${extra}`,
    confirmText: `Delete ${count === 1 ? title : `${count} ${title}s`}`,
  };
}

// The first "name (n).ext" not taken in the folder.
export function freeName(name: string, taken: ReadonlySet<string>): string {
  const dot = name.lastIndexOf(".");
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
  for (let n = 1; ; n++) {
    const candidate = `${stem} (${n})${ext}`;
    if (!taken.has(candidate)) return candidate;
  }
}

// ---- transfers meeting an existing destination ------------------------------------------------------------

export const PARTIAL_SUFFIX = ".k5part";

export type ConflictChoice = "overwrite" | "skip" | "rename" | "resume";

export interface DestinationState {
  // The destination folder's listing, by name.
  listing: ReadonlyMap<string, Pick<FileEntry, "is_directory" | "size">>;
}

export interface ConflictFacts {
  exists: boolean;
  // A resume is offered only where it can continue a prefix of the same file.
  canResume: boolean;
  renameTo: string;
}

// What the destination holds for one entry, or null when nothing is in the way.
export function conflictFor(
  direction: "download" | "upload",
  entry: Pick<FileEntry, "name" | "is_directory" | "size">,
  { listing }: DestinationState,
): ConflictFacts | null {
  const there = listing.get(entry.name);
  const partial = direction === "download" && !entry.is_directory && listing.has(entry.name + PARTIAL_SUFFIX);
  if (!there && !partial) return null;
  const canResume =
    !entry.is_directory &&
    (direction === "download" ? partial : !!there && !there.is_directory && there.size < entry.size);
  return { exists: !!there, canResume, renameTo: freeName(entry.name, new Set(listing.keys())) };
}

// ---- opening files ------------------------------------------------------------------------------------------

// Calls that hand a file's contents to the page stop at this size.
export const EDITOR_SIZE_CAP = 64 * 1024 * 1024;

const BINARY_EXTENSIONS = new Set([
  "png",
  "jpg",
  "jpeg",
  "gif",
  "webp",
  "bmp",
  "ico",
  "tif",
  "tiff",
  "zip",
  "tar",
  "gz",
  "tgz",
  "bz2",
  "xz",
  "zst",
  "rar",
  "7z",
  "iso",
  "img",
  "bin",
  "exe",
  "dll",
  "so",
  "o",
  "a",
  "class",
  "jar",
  "pdf",
  "mp3",
  "mp4",
  "mkv",
  "avi",
  "mov",
  "wav",
  "flac",
  "ogg",
  "woff",
  "woff2",
  "ttf",
  "otf",
  "deb",
  "rpm",
  "sqlite",
  "db",
  "pyc",
  "k5part",
]);

// Double-click opens text in the editor; anything else (by its extension, or too large) is offered for download.
export function opensInEditor(entry: Pick<FileEntry, "name" | "size" | "is_directory">): boolean {
  if (entry.is_directory || entry.size > EDITOR_SIZE_CAP) return false;
  const dot = entry.name.lastIndexOf(".");
  return dot <= 0 || !BINARY_EXTENSIONS.has(entry.name.slice(dot + 1).toLowerCase());
}

export const tooLargeForEditor = (name: string) =>
  `${name} is larger than 64 MiB and cannot be opened in the editor. Download it to edit it locally.`;
