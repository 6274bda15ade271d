import { useEffect } from "react";
import { workerJobs } from "../../lib/api/worker";
import { toast } from "../../store/appStore";

// The core runs scheduled jobs whichever app is on screen; a run it had to skip is told wherever the user is.
export function WorkerSession() {
  useEffect(() => workerJobs.onMissed((m) => toast("warning", `Job "${m.name}" missed a scheduled run`)), []);
  return null;
}
