import { Pencil, Play, Plus, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { worker, workerJobs } from "../../lib/api/worker";
import { readKey, STORAGE_KEYS } from "../../lib/storage";
import type { WorkerJob } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { secondaryButton } from "../../components/ui";
import { toast, useAppStore } from "../../store/appStore";
import { useFollowedRun } from "./useFollowedRun";
import { LiveRun } from "./LiveRun";
import { confirmAboveSetting, confirmLabelsSetting, followed, runQuestion } from "./runState";
import { describeSchedule } from "./schedule";
import { SudoPrompt } from "./SudoPrompt";

interface Props {
  // Bumped by the owner whenever a job was saved elsewhere.
  stamp: number;
  onEdit: (job: WorkerJob) => void;
  onNew: () => void;
}

function useJobs(stamp: number): [WorkerJob[], () => void] {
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

function targetsText(job: WorkerJob, serverName: (id: string) => string, folderName: (id: string) => string) {
  const { serverIds, folderIds, labels } = job.request.targets;
  return [
    ...labels.map((l) => `label ${l}`),
    ...folderIds.map((id) => `${folderName(id)}/`),
    ...serverIds.map(serverName),
  ].join(", ");
}

const when = (ms: number | null) => (ms === null ? "never" : new Date(ms).toLocaleString());

// The saved jobs: their targets and schedule, turned on or off, run now, edited in the Run tab, deleted.
export function JobsTab({ stamp, onEdit, onNew }: Props) {
  const [jobs, reload] = useJobs(stamp);
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  const serverName = (id: string) => servers.find((s) => s.id === id)?.name ?? "(deleted server)";
  const folderName = (id: string) => folders.find((f) => f.id === id)?.name ?? "(deleted folder)";
  const [asking, setAsking] = useState<
    | { what: "sudo" | "delete"; job: WorkerJob }
    | { what: "confirm"; job: WorkerJob; question: { title: string; message: string } }
    | null
  >(null);
  const [run, setRun] = useFollowedRun();

  const runNow = async (job: WorkerJob, sudoPassword: string | null) => {
    setAsking(null);
    try {
      setRun(followed(await workerJobs.run(job.id, sudoPassword)));
      reload();
    } catch (e) {
      toast("error", errorText(e));
    }
  };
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
      toast("error", errorText(e));
    }
  };
  const sudoOrRun = (job: WorkerJob) => (job.request.sudo ? setAsking({ what: "sudo", job }) : void runNow(job, null));
  const remove = async (job: WorkerJob) => {
    setAsking(null);
    try {
      await workerJobs.remove(job.id);
      toast("success", `Job "${job.name}" deleted`);
      reload();
    } catch (e) {
      toast("error", errorText(e));
    }
  };
  const setEnabled = async (job: WorkerJob, enabled: boolean) => {
    try {
      await workerJobs.setEnabled(job.id, enabled);
      reload();
    } catch (e) {
      toast("error", errorText(e));
    }
  };

  return (
    <div className="flex h-full min-h-0 flex-col gap-3 overflow-auto p-4" data-worker-jobs>
      <div className="flex items-center gap-3">
        <h2 className="flex-1 text-sm font-semibold">Jobs ({jobs.length})</h2>
        <button type="button" className={secondaryButton} onClick={onNew}>
          <Plus size={14} className="mr-1 inline" /> New job
        </button>
      </div>
      {jobs.length === 0 && (
        <p className="text-sm text-secondary">No jobs yet: save a run as a job from the Run tab.</p>
      )}
      <ul className="flex flex-col gap-2">
        {jobs.map((job) => (
          <li key={job.id} data-job={job.name} className="flex items-center gap-3 rounded border border-default p-3">
            <div className="min-w-0 flex-1">
              <p className="font-medium">{job.name}</p>
              <p className="truncate font-mono text-xs text-secondary" title={job.request.text}>
                {job.request.kind === "script" ? "script: " : ""}
                {job.request.text.split("\n")[0]}
              </p>
              <p className="truncate text-xs text-tertiary">on {targetsText(job, serverName, folderName)}</p>
              <p className="text-xs text-tertiary" data-job-schedule>
                {describeSchedule(job.schedule)} · <span data-job-last-run>last run {when(job.lastRunAt)}</span>
                {job.missedRuns > 0 && (
                  <span className="text-amber-600">
                    {" "}
                    · {job.missedRuns} missed (last {when(job.lastMissedAt)})
                  </span>
                )}
              </p>
            </div>
            {job.schedule && (
              <label className="flex items-center gap-1 text-xs">
                <input
                  type="checkbox"
                  aria-label={`Schedule of ${job.name} on`}
                  checked={job.enabled}
                  onChange={(e) => void setEnabled(job, e.target.checked)}
                />
                Scheduled
              </label>
            )}
            <button
              type="button"
              className={secondaryButton}
              aria-label={`Run ${job.name} now`}
              disabled={run !== null && !run.finished}
              onClick={() => void askOrRun(job)}
            >
              <Play size={14} className="mr-1 inline" /> Run now
            </button>
            <button
              type="button"
              className={secondaryButton}
              aria-label={`Edit ${job.name}`}
              onClick={() => onEdit(job)}
            >
              <Pencil size={14} />
            </button>
            <button
              type="button"
              className={secondaryButton}
              aria-label={`Delete ${job.name}`}
              onClick={() => setAsking({ job, what: "delete" })}
            >
              <Trash2 size={14} />
            </button>
          </li>
        ))}
      </ul>
      {run && <LiveRun run={run} onRun={setRun} />}
      {asking?.what === "sudo" && (
        <SudoPrompt onCancel={() => setAsking(null)} onRun={(password) => void runNow(asking.job, password)} />
      )}
      {asking?.what === "confirm" && (
        <ConfirmDialog
          title={asking.question.title}
          message={asking.question.message}
          confirmText="Run"
          onConfirm={() => sudoOrRun(asking.job)}
          onCancel={() => setAsking(null)}
        />
      )}
      {asking?.what === "delete" && (
        <ConfirmDialog
          title="Delete job?"
          message={`The job "${asking.job.name}" and its schedule are deleted; its runs stay in the history.`}
          confirmText="Delete"
          variant="danger"
          onConfirm={() => void remove(asking.job)}
          onCancel={() => setAsking(null)}
        />
      )}
    </div>
  );
}
