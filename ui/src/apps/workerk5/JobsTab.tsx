import { Plus } from "lucide-react";
import type { WorkerJob } from "../../lib/contract/records";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { secondaryButton } from "../../components/ui";
import { JobRow } from "./JobRow";
import { LiveRun } from "./LiveRun";
import { SudoPrompt } from "./SudoPrompt";
import { useJobActions } from "./useJobActions";
import { useJobs } from "./useJobs";

interface Props {
  // Bumped by the owner whenever a job was saved elsewhere.
  stamp: number;
  onEdit: (job: WorkerJob) => void;
  onNew: () => void;
}

// The saved jobs: their targets and schedule, turned on or off, run now, edited in the Run tab, deleted.
export function JobsTab({ stamp, onEdit, onNew }: Props) {
  const [jobs, reload] = useJobs(stamp);
  const actions = useJobActions(reload);
  const { run, asking } = actions;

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
          <JobRow
            key={job.id}
            job={job}
            running={run !== null && !run.finished}
            onEnabled={(enabled) => void actions.setEnabled(job, enabled)}
            onRun={() => void actions.askOrRun(job)}
            onEdit={() => onEdit(job)}
            onDelete={() => actions.askDelete(job)}
          />
        ))}
      </ul>
      {run && <LiveRun run={run} onRun={actions.setRun} />}
      {asking?.what === "sudo" && (
        <SudoPrompt onCancel={actions.cancel} onRun={(password) => void actions.runNow(asking.job, password)} />
      )}
      {asking?.what === "confirm" && (
        <ConfirmDialog
          title={asking.question.title}
          message={asking.question.message}
          confirmText="Run"
          onConfirm={() => actions.sudoOrRun(asking.job)}
          onCancel={actions.cancel}
        />
      )}
      {asking?.what === "delete" && (
        <ConfirmDialog
          title="Delete job?"
          message={`The job "${asking.job.name}" and its schedule are deleted; its runs stay in the history.`}
          confirmText="Delete"
          variant="danger"
          onConfirm={() => void actions.remove(asking.job)}
          onCancel={actions.cancel}
        />
      )}
    </div>
  );
}
