import type { Folder, Server } from "./contract/records";

// A server's colour and label as the window shows them: its own, else the nearest folder's above it.

export interface Marks {
  color: string | null;
  label: string | null;
}

const NONE: Marks = { color: null, label: null };

export function effectiveMarks(
  server: Pick<Server, "color" | "label" | "folderId"> | undefined,
  folders: readonly Folder[],
): Marks {
  if (!server) return NONE;
  let color = server.color ?? null;
  let label = server.label ?? null;
  const byId = new Map(folders.map((f) => [f.id, f]));
  const seen = new Set<string>();
  for (let id = server.folderId; id && !seen.has(id) && (!color || !label);) {
    seen.add(id);
    const folder = byId.get(id);
    if (!folder) break;
    color ??= folder.color ?? null;
    label ??= folder.label ?? null;
    id = folder.parentId;
  }
  return { color, label };
}

// A tree search for "label:PROD" keeps the servers whose label is PROD (any case); the rest of the query
// then matches as usual. Answers the label asked for (or null) and the remaining text.
export function labelFilter(query: string): { label: string | null; rest: string } {
  const match = /(?:^|\s)label:(\S+)/i.exec(query);
  if (!match) return { label: null, rest: query.trim() };
  return { label: match[1], rest: (query.slice(0, match.index) + query.slice(match.index + match[0].length)).trim() };
}

export function hasLabel(marks: Marks, label: string): boolean {
  return (marks.label ?? "").toLowerCase() === label.toLowerCase();
}
