import { useState } from "react";
import { archive } from "../../lib/api/archive";
import type { ConflictChoice } from "../../lib/contract/commands";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { answerConflict, firstQuestion, type ConflictQuestion } from "./conflictQuestion";

// The Decrypt tab's fields, its run and the questions about files already in the destination.
export function useDecrypt() {
  const [container, setContainer] = useState("");
  const [output, setOutput] = useState("");
  const [recoveryKey, setRecoveryKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const [question, setQuestion] = useState<ConflictQuestion | null>(null);
  const destination = output === "" ? null : output;

  const extract = async (choices: Record<string, ConflictChoice>) => {
    setBusy(true);
    try {
      // The key goes as typed: the core reads it with or without dashes, in either case.
      await archive.open(container, destination, recoveryKey, choices);
      setDone(true);
      toast("success", "Decryption complete!");
    } catch (error) {
      toast("error", `Decryption failed: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const proceed = async () => {
    if (!container) return toast("error", "Please select an archive to decrypt");
    if (!recoveryKey) return toast("error", "Please enter the recovery key");
    setBusy(true);
    setDone(false);
    try {
      // Files already in the destination are asked about before anything is written.
      const taken = await archive.conflicts(container, destination, recoveryKey);
      if (taken.length > 0) {
        setQuestion(firstQuestion(taken));
        setBusy(false);
        return;
      }
    } catch (error) {
      toast("error", `Decryption failed: ${errorText(error)}`);
      setBusy(false);
      return;
    }
    await extract({});
  };

  const answer = (choice: ConflictChoice, all: boolean) => {
    if (!question) return;
    const outcome = answerConflict(question, choice, all);
    if ("next" in outcome) return setQuestion(outcome.next);
    setQuestion(null);
    void extract(outcome.choices);
  };

  const clear = () => {
    setContainer("");
    setOutput("");
    setRecoveryKey("");
    setDone(false);
  };

  return {
    fields: { container, setContainer, output, setOutput, recoveryKey, setRecoveryKey },
    busy,
    done,
    question,
    proceed,
    answer,
    cancelQuestion: () => setQuestion(null),
    clear,
  };
}

export type DecryptFieldValues = ReturnType<typeof useDecrypt>["fields"];
