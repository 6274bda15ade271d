import { describe, expect, it } from "vitest";
import {
  lineToKeep,
  promptBeforeCursor,
  shownAfterPrompt,
  suggestionFor,
  typedAtEnd,
  type ShownBuffer,
} from "./commandLine";

// A screen of `cols` columns: each string one row ("\u21b5" at its start: the row continues the one above).
function screen(rows: string[], cursor: [number, number], cols = 40): ShownBuffer {
  const lines = rows.map((row) => {
    const isWrapped = row.startsWith("\u21b5");
    const text = (isWrapped ? row.slice(1) : row).padEnd(cols);
    return { isWrapped, translateToString: (trimRight?: boolean) => (trimRight ? text.trimEnd() : text) };
  });
  return { cursorX: cursor[0], cursorY: cursor[1], baseY: 0, getLine: (y) => lines[y] };
}

const PROMPT = "ops@web:~$ ";

describe("the line kept at Enter", () => {
  it.each<[string, string, string[], string | null]>([
    ["an echoed command", PROMPT, [PROMPT + "ls -la"], "ls -la"],
    ["a password prompt that shows nothing", "Password: ", ["Password: "], null],
    ["sudo's prompt", "[sudo] password for ops: ", ["[sudo] password for ops: "], null],
    ["masked input", "Password: ", ["Password: ********"], null],
    ["a line begun with a space", PROMPT, [PROMPT + " export TOKEN=x"], null],
    ["an empty line", PROMPT, [PROMPT], null],
    ["a prompt the shell redrew", PROMPT, ["(reverse-i-search)`ls': ls -la"], null],
    ["a line typed ahead with no prompt before it", "", ["hunter2"], null],
    ["trailing blanks", PROMPT, [PROMPT + "uptime   "], "uptime"],
    ["a long line over two rows", "$ ", ["$ echo " + "a".repeat(33), "\u21b5bbbb"], "echo " + "a".repeat(33) + "bbbb"],
    [
      "a line longer than the core keeps",
      "$ ",
      ["$ " + "x".repeat(36), ...Array(103).fill("\u21b5" + "x".repeat(40))],
      null,
    ],
  ])("%s", (_, prompt, rows, kept) => {
    expect(lineToKeep(shownAfterPrompt(screen(rows, [0, 0]), rows.length - 1, prompt))).toBe(kept);
  });
});

describe("the prompt and what is typed after it", () => {
  it("takes the prompt as what shows before the cursor, over wrapped rows too", () => {
    expect(promptBeforeCursor(screen([PROMPT + "ls"], [PROMPT.length, 0]))).toBe(PROMPT);
    expect(promptBeforeCursor(screen(["$ " + "y".repeat(38), "\u21b5zz"], [2, 1]))).toBe("$ " + "y".repeat(38) + "zz");
  });

  it.each<[string, string[], [number, number], string | null]>([
    ["the cursor at the end", [PROMPT + "git"], [PROMPT.length + 3, 0], "git"],
    ["a space typed last", [PROMPT + "git "], [PROMPT.length + 4, 0], "git "],
    ["the cursor inside the text", [PROMPT + "git"], [PROMPT.length + 1, 0], null],
    ["the cursor inside the prompt", [PROMPT], [3, 0], null],
    ["another prompt", ["> git"], [5, 0], null],
  ])("%s", (_, rows, cursor, typed) => expect(typedAtEnd(screen(rows, cursor), PROMPT)).toBe(typed));

  it("offers nothing on a line without a prompt", () => expect(typedAtEnd(screen(["git"], [3, 0]), "")).toBeNull());
});

describe("the suggestion", () => {
  const history = ["git status", "git push origin main", "ls -la"];
  it.each<[string, string | null, string | null]>([
    ["the newest command that starts so", "git", " status"],
    ["a longer start picks an older one", "git p", "ush origin main"],
    ["a whole command typed offers nothing more", "git status", null],
    ["nothing typed", "", null],
    ["blanks typed", "  ", null],
    ["no command starts so", "x", null],
    ["no line", null, null],
  ])("%s", (_, typed, rest) => expect(suggestionFor(history, typed)).toBe(rest));
});
