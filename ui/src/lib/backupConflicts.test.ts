import { describe, expect, it } from "vitest";
import { chooseForConflicts, type BackupConflictAnswer } from "./backupConflicts";

const conflict = (id: string) => ({ id, name: id, host: "h", port: 22, username: "u", protocol: "ssh" });
const three = [conflict("a"), conflict("b"), conflict("c")];

describe("chooseForConflicts", () => {
  it.each([
    {
      what: "one answer per conflict",
      answers: [
        { choice: "skip", all: false },
        { choice: "replace", all: false },
        { choice: "keepBoth", all: false },
      ],
      asked: ["a:2", "b:1", "c:0"],
      choices: { a: "skip", b: "replace", c: "keepBoth" },
    },
    {
      what: "apply to all ends the questions",
      answers: [
        { choice: "keepBoth", all: false },
        { choice: "replace", all: true },
      ],
      asked: ["a:2", "b:1"],
      choices: { a: "keepBoth", b: "replace", c: "replace" },
    },
    {
      what: "cancel imports nothing",
      answers: [{ choice: "skip", all: false }, null],
      asked: ["a:2", "b:1"],
      choices: null,
    },
  ] as { what: string; answers: (BackupConflictAnswer | null)[]; asked: string[]; choices: unknown }[])(
    "$what",
    async ({ answers, asked, choices }) => {
      const seen: string[] = [];
      const result = await chooseForConflicts(three, async (c, remaining) => {
        seen.push(`${c.id}:${remaining}`);
        return answers[seen.length - 1];
      });
      expect(seen).toEqual(asked);
      expect(result).toEqual(choices);
    },
  );

  it("asks nothing without conflicts", async () => {
    expect(await chooseForConflicts([], async () => null)).toEqual({});
  });
});
