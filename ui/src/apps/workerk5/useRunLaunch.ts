import { useState } from "react";
import { worker } from "../../lib/api/worker";
import type { WorkerRunRequest } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { followed, stepBeforeRun } from "./runState";
import { useFollowedRun } from "./useFollowedRun";

// Starting the Run tab's run: asked about first when it needs it, then followed live.
export function useRunLaunch(
  request: () => WorkerRunRequest,
  label: string | null,
  needs: { question: boolean; sudo: boolean },
) {
  const [asking, setAsking] = useState<"question" | "sudo" | null>(null);
  const [run, setRun] = useFollowedRun();
  const start = async (sudoPassword: string | null) => {
    setAsking(null);
    try {
      setRun(followed(await worker.start(request(), sudoPassword, label)));
    } catch (e) {
      toast("error", errorText(e));
    }
  };
  const advance = (answered: "nothing" | "question") => {
    const step = stepBeforeRun(answered, needs);
    if (step === "start") void start(null);
    else setAsking(step);
  };
  return {
    asking,
    run,
    setRun,
    start,
    launch: () => advance("nothing"),
    answered: () => advance("question"),
    cancelQuestion: () => setAsking((a) => (a === "question" ? null : a)),
    cancelSudo: () => setAsking(null),
  };
}
