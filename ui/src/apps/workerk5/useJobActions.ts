import { useState } from "react";
import { worker, workerJobs } from "../../lib/api/worker";
import type { WorkerJob } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { readKey, STORAGE_KEYS } from "../../lib/storage";
import { toast } from "../../store/appStore";
import { confirmAboveSetting, confirmLabelsSetting, followed, runQuestion } from "./runState";
import { useFollowedRun } from "./useFollowedRun";

type JobAsking =
  | { what: "sudo" | "delete"; job: WorkerJob }
  | { what: "confirm"; job: WorkerJob; question: { title: string; message: string } }
  | null;

// What the Jobs tab does to a job: run it now (asked as the Run tab asks), turn its schedule on or off,
// delete it; each reads the list again after.
export function useJobActions(reload: () => void) {
  const [asking, setAsking] = useState<JobAsking>(null);
  const [run, setRun] = useFollowedRun();
  const failed = (e: unknown) => toast("error", errorText(e));

  const runNow = async (job: WorkerJob, sudoPassword: string | null) => {
    setAsking(null);
    try {
      setRun(followed(await workerJobs.run(job.id, sudoPassword)));
      reload();
    } catch (e) {
      failed(e);
    }
  };
  const sudoOrRun = (job: WorkerJob) => (job.request.sudo ? setAsking({ what: "sudo", job }) : void runNow(job, null));
  // Asked as the Run tab asks: many hosts or labelled ones; then the sudo password.
  const askOrRun = async (job: WorkerJob) => {
    try {
      const targets = await worker.resolveTargets(job.request.targets);
      const question = runQuestion(
        targets,
        confirmAboveSetting(readKey(STORAGE_KEYS.workerConfirmAbove)),
        job.request.text,
        confirmLabelsSetting(readKey(STORAGE_KEYS.workerConfirmLabels)),
      );
      if (question) setAsking({ what: "confirm", job, question });
      else sudoOrRun(job);
    } catch (e) {
      failed(e);
    }
  };
  const remove = async (job: WorkerJob) => {
    setAsking(null);
    try {
      await workerJobs.remove(job.id);
      toast("success", `Job "${job.name}" deleted`);
      reload();
    } catch (e) {
      failed(e);
    }
  };
  const setEnabled = async (job: WorkerJob, enabled: boolean) => {
    try {
      await workerJobs.setEnabled(job.id, enabled);
      reload();
    } catch (e) {
      failed(e);
    }
  };

  return {
    run,
    setRun,
    asking,
    cancel: () => setAsking(null),
    askDelete: (job: WorkerJob) => setAsking({ job, what: "delete" }),
    askOrRun,
    sudoOrRun,
    runNow,
    remove,
    setEnabled,
  };
}
