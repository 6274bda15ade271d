// Highlighted output as an xterm.js add-on: the rules colour what the terminal draws, through decorations over the
// cells, so the bytes the program sent, the buffer's text, copies and the session's log stay as they were.
import type { IDecoration, IDisposable, IMarker, ITerminalAddon, Terminal } from "@xterm/xterm";
import { compileRules, highlightLine, type CompiledRule, type HighlightRule } from "../../../lib/highlightRules";

// How far back a pass looks after a flood, and how many highlighted lines are kept drawn.
const MAX_ROWS_PER_PASS = 2000;
const MAX_MARKED_LINES = 5000;

interface MarkedLine {
  marker: IMarker;
  decorations: IDecoration[];
}

// Decorations cannot make cells bold: the overlay gets the same text in bold, on no background, so the bold
// strokes cover the plain ones and the selection and cursor still show through.
function drawBold(el: HTMLElement, term: Terminal, text: string, color: string): void {
  if (el.dataset.bold === text) return;
  el.dataset.bold = text;
  el.textContent = text;
  Object.assign(el.style, {
    color,
    fontWeight: String(term.options.fontWeightBold ?? "bold"),
    fontFamily: term.options.fontFamily ?? "monospace",
    fontSize: `${term.options.fontSize ?? 14}px`,
    whiteSpace: "pre",
    overflow: "hidden",
    pointerEvents: "none",
  });
}

export class HighlightAddon implements ITerminalAddon {
  private term: Terminal | null = null;
  private rules: CompiledRule[];
  private marked: MarkedLine[] = [];
  // The first row the next pass looks at: the cursor's row of the last pass, which may have changed since.
  private next = 0;
  private frame = 0;
  private listener: IDisposable | null = null;

  constructor(rules: HighlightRule[]) {
    this.rules = compileRules(rules);
  }

  activate(term: Terminal): void {
    this.term = term;
    this.listener = term.onWriteParsed(() => this.schedule());
  }

  // New rules redraw what is on screen and in the scrollback.
  setRules(rules: HighlightRule[]): void {
    this.rules = compileRules(rules);
    this.clear(0);
    this.next = 0;
    this.schedule();
  }

  dispose(): void {
    cancelAnimationFrame(this.frame);
    this.listener?.dispose();
    this.clear(0);
    this.term = null;
  }

  private schedule(): void {
    if (this.frame || !this.term) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.pass();
    });
  }

  // Forgets the highlights of rows from `row` on (and of rows gone from the buffer).
  private clear(row: number): void {
    this.marked = this.marked.filter((m) => {
      if (!m.marker.isDisposed && m.marker.line < row) return true;
      m.decorations.forEach((d) => d.dispose());
      m.marker.dispose();
      return false;
    });
  }

  private pass(): void {
    const term = this.term;
    // A full-screen program (an editor, top) draws on the other buffer: it is left as it draws itself.
    if (!term || term.buffer.active.type !== "normal" || this.rules.length === 0) return;
    const buffer = term.buffer.active;
    const cursor = buffer.baseY + buffer.cursorY;
    const from = Math.max(Math.min(this.next, cursor), cursor - MAX_ROWS_PER_PASS);
    this.clear(from);
    for (let row = from; row <= cursor; row++) this.mark(term, row, cursor);
    this.next = cursor;
    for (const old of this.marked.splice(0, Math.max(0, this.marked.length - MAX_MARKED_LINES))) {
      old.decorations.forEach((d) => d.dispose());
      old.marker.dispose();
    }
    if (term.element) term.element.dataset.highlights = String(this.marked.length);
  }

  private mark(term: Terminal, row: number, cursor: number): void {
    const text = term.buffer.active.getLine(row)?.translateToString(true) ?? "";
    const ranges = highlightLine(text, this.rules);
    if (ranges.length === 0) return;
    const marker = term.registerMarker(row - cursor);
    if (!marker) return;
    const decorations = ranges.flatMap((r) => {
      const d = term.registerDecoration({
        marker,
        x: r.start,
        width: r.end - r.start,
        foregroundColor: r.color,
        layer: "top",
      });
      if (d && r.bold) d.onRender((el) => drawBold(el, term, text.slice(r.start, r.end), r.color));
      return d ? [d] : [];
    });
    this.marked.push({ marker, decorations });
  }
}
