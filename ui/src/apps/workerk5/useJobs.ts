import { useCallback, useEffect, useState } from "react";
import { worker, workerJobs } from "../../lib/api/worker";
import type { WorkerJob } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";

// The saved jobs, read again when one is saved elsewhere, misses one, or runs.
export function useJobs(stamp: number): [WorkerJob[], () => void] {
  const [jobs, setJobs] = useState<WorkerJob[]>([]);
  const reload = useCallback(() => {
    workerJobs
      .list()
      .then(setJobs)
      .catch((e) => toast("error", errorText(e)));
  }, []);
  useEffect(reload, [reload, stamp]);
  // Its missed count moved (WorkerSession tells the user).
  useEffect(() => workerJobs.onMissed(reload), [reload]);
  // A run started here or by the schedule moves a job's last run: seen at a run's first event and its end.
  useEffect(() => {
    const seen = new Set<string>();
    return worker.onRun((event) => {
      if (seen.has(event.runId) && !event.finished) return;
      seen.add(event.runId);
      reload();
    });
  }, [reload]);
  return [jobs, reload];
}
