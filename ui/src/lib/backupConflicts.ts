import type { BackupConflict, BackupConflictChoice } from "./contract/records";

// One answer of the conflict question; `all` applies the choice to every conflict still to come.
export interface BackupConflictAnswer {
  choice: BackupConflictChoice;
  all: boolean;
}

// Asks about each conflict in turn until an answer applies to the rest. Answers the choices by entry id,
// or null when the user cancelled (then nothing is imported).
export async function chooseForConflicts(
  conflicts: BackupConflict[],
  ask: (conflict: BackupConflict, remaining: number) => Promise<BackupConflictAnswer | null>,
): Promise<Record<string, BackupConflictChoice> | null> {
  const choices: Record<string, BackupConflictChoice> = {};
  let forAll: BackupConflictChoice | null = null;
  for (const [index, conflict] of conflicts.entries()) {
    if (forAll === null) {
      const answer = await ask(conflict, conflicts.length - index - 1);
      if (!answer) return null;
      if (answer.all) forAll = answer.choice;
      choices[conflict.id] = answer.choice;
    } else {
      choices[conflict.id] = forAll;
    }
  }
  return choices;
}
