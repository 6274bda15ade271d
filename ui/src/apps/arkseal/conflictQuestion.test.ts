import { describe, expect, it } from "vitest";
import type { ConflictChoice } from "../../lib/contract/commands";
import { answerConflict, firstQuestion, type AnswerOutcome, type ConflictQuestion } from "./conflictQuestion";

const taken = ["a.txt", "b.txt", "c.txt"];
const at = (index: number, choices: Record<string, ConflictChoice> = {}): ConflictQuestion => ({
  taken,
  at: index,
  choices,
});

describe("answerConflict", () => {
  const cases: [string, ConflictQuestion, ConflictChoice, boolean, AnswerOutcome][] = [
    ["one answer asks about the next path", firstQuestion(taken), "skip", false, { next: at(1, { "a.txt": "skip" }) }],
    [
      "the last answer gives every path's answer",
      at(2, { "a.txt": "skip", "b.txt": "rename" }),
      "overwrite",
      false,
      { choices: { "a.txt": "skip", "b.txt": "rename", "c.txt": "overwrite" } },
    ],
    [
      "apply to all answers the rest the same way",
      at(1, { "a.txt": "rename" }),
      "overwrite",
      true,
      { choices: { "a.txt": "rename", "b.txt": "overwrite", "c.txt": "overwrite" } },
    ],
    [
      "apply to all on the first path answers them all",
      firstQuestion(taken),
      "skip",
      true,
      { choices: { "a.txt": "skip", "b.txt": "skip", "c.txt": "skip" } },
    ],
  ];
  it.each(cases)("%s", (_case, question, choice, all, outcome) => {
    expect(answerConflict(question, choice, all)).toEqual(outcome);
  });

  it("leaves the question it was given as it was", () => {
    const question = firstQuestion(taken);
    answerConflict(question, "skip", true);
    expect(question).toEqual({ taken, at: 0, choices: {} });
  });
});
