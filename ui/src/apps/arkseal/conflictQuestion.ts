import type { ConflictChoice } from "../../lib/contract/commands";

// The archive's paths already taken in the destination, the one being asked about, and the answers so far.
export interface ConflictQuestion {
  taken: string[];
  at: number;
  choices: Record<string, ConflictChoice>;
}

export function firstQuestion(taken: string[]): ConflictQuestion {
  return { taken, at: 0, choices: {} };
}

// One answer, to the path asked about or with "apply to all" to every one left: the next path to ask about,
// or every path's answer once none is left.
export type AnswerOutcome = { next: ConflictQuestion } | { choices: Record<string, ConflictChoice> };

export function answerConflict(question: ConflictQuestion, choice: ConflictChoice, all: boolean): AnswerOutcome {
  const choices = { ...question.choices };
  const upTo = all ? question.taken.length : question.at + 1;
  for (let i = question.at; i < upTo; i++) choices[question.taken[i]] = choice;
  return upTo < question.taken.length ? { next: { ...question, at: upTo, choices } } : { choices };
}
