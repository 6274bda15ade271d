import { Pencil, Play, Trash2 } from "lucide-react";
import type { WorkerJob } from "../../lib/contract/records";
import { secondaryButton } from "../../components/ui";
import { useAppStore } from "../../store/appStore";
import { describeSchedule } from "./schedule";

interface Props {
  job: WorkerJob;
  // A run is followed: another waits for it.
  running: boolean;
  onEnabled: (enabled: boolean) => void;
  onRun: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

function useTargetsText(job: WorkerJob): string {
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  const serverName = (id: string) => servers.find((s) => s.id === id)?.name ?? "(deleted server)";
  const folderName = (id: string) => folders.find((f) => f.id === id)?.name ?? "(deleted folder)";
  const { serverIds, folderIds, labels } = job.request.targets;
  return [
    ...labels.map((l) => `label ${l}`),
    ...folderIds.map((id) => `${folderName(id)}/`),
    ...serverIds.map(serverName),
  ].join(", ");
}

const when = (ms: number | null) => (ms === null ? "never" : new Date(ms).toLocaleString());

// A saved job: what it runs, where and when, and what can be done to it.
export function JobRow({ job, running, onEnabled, onRun, onEdit, onDelete }: Props) {
  const targets = useTargetsText(job);
  return (
    <li data-job={job.name} className="flex items-center gap-3 rounded border border-default p-3">
      <div className="min-w-0 flex-1">
        <p className="font-medium">{job.name}</p>
        <p className="truncate font-mono text-xs text-secondary" title={job.request.text}>
          {job.request.kind === "script" ? "script: " : ""}
          {job.request.text.split("\n")[0]}
        </p>
        <p className="truncate text-xs text-tertiary">on {targets}</p>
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
            onChange={(e) => onEnabled(e.target.checked)}
          />
          Scheduled
        </label>
      )}
      <button
        type="button"
        className={secondaryButton}
        aria-label={`Run ${job.name} now`}
        disabled={running}
        onClick={onRun}
      >
        <Play size={14} className="mr-1 inline" /> Run now
      </button>
      <button type="button" className={secondaryButton} aria-label={`Edit ${job.name}`} onClick={onEdit}>
        <Pencil size={14} />
      </button>
      <button type="button" className={secondaryButton} aria-label={`Delete ${job.name}`} onClick={onDelete}>
        <Trash2 size={14} />
      </button>
    </li>
  );
}
