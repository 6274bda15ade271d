// The command line as the terminal shows it: what the shell prompted, what the user's typing made it show,
// and what of it the history keeps or offers. Read from the screen, never from keys: a line typed at a
// prompt that does not echo (a password) shows nothing, so there is nothing to keep.

// The part of xterm.js's buffer read here.
export interface ShownLine {
  readonly isWrapped: boolean;
  translateToString(trimRight?: boolean): string;
}
export interface ShownBuffer {
  readonly cursorX: number;
  readonly cursorY: number;
  readonly baseY: number;
  getLine(y: number): ShownLine | undefined;
}

// The longest line kept, as the core keeps it.
export const LONGEST_COMMAND = 4096;

// The rows of the logical line at `row` (a long line wraps over several), joined, with where the row starts in it.
function logicalLine(buffer: ShownBuffer, row: number): { text: string; rowStart: number } {
  let first = row;
  while (first > 0 && buffer.getLine(first)?.isWrapped) first -= 1;
  let text = "";
  let rowStart = 0;
  for (let y = first; y === first || buffer.getLine(y)?.isWrapped; y += 1) {
    const line = buffer.getLine(y);
    if (!line) break;
    if (y === row) rowStart = text.length;
    text += line.translateToString(false);
  }
  return { text, rowStart };
}

function cursorLine(buffer: ShownBuffer): { text: string; cursor: number } {
  const { text, rowStart } = logicalLine(buffer, buffer.baseY + buffer.cursorY);
  return { text, cursor: rowStart + buffer.cursorX };
}

// What the line shows before the cursor: the prompt, when taken as the user starts typing a line.
export function promptBeforeCursor(buffer: ShownBuffer): string {
  const { text, cursor } = cursorLine(buffer);
  return text.slice(0, cursor);
}

// A line begun with nothing before it (typed ahead while a program ran, or into one reading lines) is not
// taken for one typed at a prompt.
const isPrompt = (prompt: string) => prompt.trim() !== "";

// What the line at `row` shows after `prompt`; null when it no longer starts with it (the shell redrew it).
export function shownAfterPrompt(buffer: ShownBuffer, row: number, prompt: string): string | null {
  const { text } = logicalLine(buffer, row);
  return isPrompt(prompt) && text.startsWith(prompt) ? text.slice(prompt.length).trimEnd() : null;
}

// What the cursor's line shows between the prompt and the cursor, when nothing follows the cursor.
export function typedAtEnd(buffer: ShownBuffer, prompt: string): string | null {
  const { text, cursor } = cursorLine(buffer);
  if (!isPrompt(prompt) || !text.startsWith(prompt) || cursor < prompt.length || text.slice(cursor).trim() !== "")
    return null;
  return text.slice(prompt.length, cursor);
}

// The line to keep of what the prompt's line showed: none for an empty one, one the user began with a space
// (shells leave those out of their history too), masked input ("****"), or one too long.
export function lineToKeep(shown: string | null): string | null {
  if (shown === null || shown.startsWith(" ")) return null;
  const line = shown.trimEnd();
  if (line === "" || /^[*•●·]+$/.test(line) || line.length > LONGEST_COMMAND) return null;
  return line;
}

// The rest of the newest kept command that starts with what is typed; none for nothing typed.
export function suggestionFor(history: readonly string[], typed: string | null): string | null {
  if (!typed || typed.trim() === "") return null;
  const match = history.find((command) => command.length > typed.length && command.startsWith(typed));
  return match ? match.slice(typed.length) : null;
}
