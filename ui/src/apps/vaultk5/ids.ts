let last = 0;

// "{prefix}-{milliseconds}", never the same twice in one page even within one millisecond.
export function timeId(prefix: "workspace" | "tab"): string {
  last = Math.max(Date.now(), last + 1);
  return `${prefix}-${last}`;
}
