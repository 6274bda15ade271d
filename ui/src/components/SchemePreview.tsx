import type { TerminalScheme } from "../lib/terminalSchemes";

// A scheme's background with its sixteen colours over it, as a terminal would draw them.
export function SchemePreview({ scheme }: { scheme: TerminalScheme }) {
  return (
    <span
      data-scheme-preview={scheme.name}
      className="inline-flex items-center gap-0.5 rounded px-1.5 py-1"
      style={{ background: scheme.background, color: scheme.foreground }}
      aria-hidden
    >
      <span className="mr-1 font-mono text-xs">ls</span>
      {scheme.colors.map((c, i) => (
        <span key={i} className="h-2.5 w-2.5 rounded-sm" style={{ background: c }} />
      ))}
    </span>
  );
}
