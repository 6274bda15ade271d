// Snippet text and the command palette's search, kept apart from the views so both are easy to test.

const PLACEHOLDER = /\{\{\s*([A-Za-z0-9_.-]+)\s*\}\}/g;

// The placeholder names of a body, each once, in the order they first appear.
export function placeholders(body: string): string[] {
  return [...new Set([...body.matchAll(PLACEHOLDER)].map((m) => m[1]))];
}

// The text a terminal receives: placeholders filled (one without a value stays as written), line ends as the
// Enter key sends them, and an Enter at the end only when the snippet runs at once.
export function snippetText(body: string, values: Record<string, string>, runAtOnce: boolean): string {
  const filled = body.replace(PLACEHOLDER, (whole, name: string) => values[name] ?? whole);
  const lines = filled.replace(/\r\n?/g, "\n").replace(/\n+$/, "");
  return lines.replace(/\n/g, "\r") + (runAtOnce ? "\r" : "");
}

// The first placeholder left empty (blank counts as empty), which the form asks for before sending; null when
// every one has a value.
export function missingPlaceholder(names: string[], values: Record<string, string>): string | null {
  return names.find((name) => !(values[name] ?? "").trim()) ?? null;
}

export interface PaletteEntry {
  id: string;
  // What the entry is: "Snippet", "Command", "Server", "Action".
  group: string;
  title: string;
  detail?: string;
}

// Every character of the query, in order, within the title (then the detail); earlier, closer and
// word-start matches rank higher. Null when it does not match.
export function matchScore(query: string, text: string): number | null {
  const q = query.trim().toLowerCase();
  if (!q) return 0;
  const t = text.toLowerCase();
  const direct = t.indexOf(q);
  if (direct >= 0) return 1000 - direct - (direct === 0 || /\W/.test(t[direct - 1]) ? 0 : 100);
  let score = 500;
  let at = -1;
  for (const c of q) {
    if (c === " ") continue;
    const next = t.indexOf(c, at + 1);
    if (next < 0) return null;
    score -= next - at - 1;
    at = next;
  }
  return score;
}

export function searchPalette<E extends PaletteEntry>(entries: E[], query: string, limit = 50): E[] {
  const scored: { entry: E; score: number; index: number }[] = [];
  entries.forEach((entry, index) => {
    const title = matchScore(query, entry.title);
    const detail = entry.detail ? matchScore(query, entry.detail) : null;
    const score = title ?? (detail === null ? null : detail - 600);
    if (score !== null) scored.push({ entry, score, index });
  });
  scored.sort((a, b) => b.score - a.score || a.index - b.index);
  return scored.slice(0, limit).map((s) => s.entry);
}
