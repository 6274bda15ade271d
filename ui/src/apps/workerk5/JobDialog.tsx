import { useState } from "react";
import { workerJobs } from "../../lib/api/worker";
import type { WorkerJob, WorkerRunRequest } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { Prompt } from "../../components/Prompt";
import { fieldClass, labelClass, primaryButton } from "../../components/ui";
import { scheduleForm, scheduleText, type ScheduleForm, type ScheduleMode } from "./schedule";

interface Props {
  // The job the request came from (saved over), or null for a new one.
  job: WorkerJob | null;
  request: WorkerRunRequest;
  onSaved: (job: WorkerJob) => void;
  onCancel: () => void;
}

const MODES: { value: ScheduleMode; label: string }[] = [
  { value: "none", label: "By hand only" },
  { value: "every", label: "Every N minutes" },
  { value: "cron", label: "Cron (minute hour day month weekday)" },
];

// The schedule as the user picks it: by hand only, every N minutes, or cron fields.
function ScheduleFields({ form, onChange }: { form: ScheduleForm; onChange: (form: ScheduleForm) => void }) {
  return (
    <>
      <div>
        <label htmlFor="worker-job-schedule" className={labelClass}>
          Schedule (while the app runs)
        </label>
        <select
          id="worker-job-schedule"
          className={fieldClass}
          value={form.mode}
          onChange={(e) => onChange({ ...form, mode: e.target.value as ScheduleMode })}
        >
          {MODES.map((m) => (
            <option key={m.value} value={m.value}>
              {m.label}
            </option>
          ))}
        </select>
      </div>
      {form.mode === "every" && (
        <label className="flex items-center gap-2">
          Every
          <input
            aria-label="Minutes between runs"
            type="number"
            min={1}
            className="input w-24 px-2 py-1"
            value={form.minutes}
            onChange={(e) => onChange({ ...form, minutes: Math.max(1, Math.floor(Number(e.target.value))) })}
          />
          minutes
        </label>
      )}
      {form.mode === "cron" && (
        <input
          aria-label="Cron fields"
          className={`${fieldClass} font-mono`}
          value={form.cron}
          onChange={(e) => onChange({ ...form, cron: e.target.value })}
        />
      )}
    </>
  );
}

// A run's request saved as a job: its name and its schedule; the core checks both.
export function JobDialog({ job, request, onSaved, onCancel }: Props) {
  const [name, setName] = useState(job?.name ?? "");
  const [form, setForm] = useState(scheduleForm(job?.schedule ?? null));
  const [error, setError] = useState<string | null>(null);
  const save = async () => {
    try {
      onSaved(await workerJobs.save(job?.id ?? null, name.trim(), request, scheduleText(form)));
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <Prompt
      titleId="worker-job-title"
      title={job ? `Save job "${job.name}"` : "Save as job"}
      onCancel={onCancel}
      actions={
        <button type="button" className={primaryButton} disabled={!name.trim()} onClick={() => void save()}>
          Save job
        </button>
      }
    >
      <div className="flex flex-col gap-3" data-job-dialog>
        <div>
          <label htmlFor="worker-job-name" className={labelClass}>
            Name
          </label>
          <input
            id="worker-job-name"
            className={fieldClass}
            value={name}
            maxLength={200}
            autoFocus
            onChange={(e) => setName(e.target.value)}
          />
        </div>
        <ScheduleFields form={form} onChange={setForm} />
        {request.sudo && form.mode !== "none" && (
          <p className="text-xs text-amber-600">A job with sudo runs by hand only: its password is never kept.</p>
        )}
        {error && (
          <p role="alert" className="text-xs text-red-500">
            {error}
          </p>
        )}
      </div>
    </Prompt>
  );
}
