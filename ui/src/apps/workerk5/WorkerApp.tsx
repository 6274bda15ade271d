import { useState } from "react";
import type { WorkerJob, WorkerRunRequest } from "../../lib/contract/records";
import { AppTabs } from "../../components/AppTabs";
import { toast } from "../../store/appStore";
import { HistoryTab } from "./HistoryTab";
import { JobDialog } from "./JobDialog";
import { JobsTab } from "./JobsTab";
import { RunTab } from "./RunTab";

type WorkerTab = "run" | "jobs" | "history";
const TABS: { key: WorkerTab; label: string }[] = [
  { key: "run", label: "Run" },
  { key: "jobs", label: "Jobs" },
  { key: "history", label: "History" },
];

// What the Run tab shows: a blank run, or a job's request being edited (saved back over the job).
interface Editing {
  job: WorkerJob | null;
  key: number;
}

// Worker-K5: commands and scripts run on many servers at once, each on its own SSH connection; runs saved as
// jobs, and every past run. The tabs stay mounted, so a run followed in one goes on while another is shown.
export function WorkerApp() {
  const [tab, setTab] = useState<WorkerTab>("run");
  const [editing, setEditing] = useState<Editing>({ job: null, key: 0 });
  const [saving, setSaving] = useState<WorkerRunRequest | null>(null);
  // Bumped when a job is saved, so the lists read again.
  const [stamp, setStamp] = useState(0);
  const edit = (job: WorkerJob | null) => {
    setEditing((e) => ({ job, key: e.key + 1 }));
    setTab("run");
  };
  const saved = (job: WorkerJob) => {
    setSaving(null);
    setStamp((n) => n + 1);
    setEditing((e) => ({ job, key: e.key }));
    toast("success", `Job "${job.name}" saved`);
    setTab("jobs");
  };
  return (
    <div className="flex h-full w-full flex-col overflow-hidden" data-worker-app>
      <div className="flex items-center gap-6 border-b border-default px-6 pt-4">
        <h1 className="pb-3 text-xl font-bold">
          Worker<span className="text-accent">-K5</span>
        </h1>
        <AppTabs
          tabs={TABS}
          active={tab}
          onSelect={(key) => {
            setTab(key);
            if (key === "history") setStamp((n) => n + 1);
          }}
        />
        {tab === "run" && editing.job && (
          <span className="pb-3 text-xs text-secondary" data-editing-job={editing.job.name}>
            Editing job "{editing.job.name}"
          </span>
        )}
      </div>
      <section aria-label="Run" hidden={tab !== "run"} className="min-h-0 flex-1">
        <RunTab
          key={editing.key}
          initial={editing.job ? { request: editing.job.request, label: editing.job.name } : null}
          onSaveJob={setSaving}
          saveText={editing.job ? "Save job…" : "Save as job…"}
        />
      </section>
      <section aria-label="Jobs" hidden={tab !== "jobs"} className="min-h-0 flex-1">
        <JobsTab stamp={stamp} onEdit={edit} onNew={() => edit(null)} />
      </section>
      <section aria-label="History" hidden={tab !== "history"} className="min-h-0 flex-1">
        <HistoryTab stamp={stamp} />
      </section>
      {saving && <JobDialog job={editing.job} request={saving} onSaved={saved} onCancel={() => setSaving(null)} />}
    </div>
  );
}
