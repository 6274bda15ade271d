// Worker-K5: one command or script run on many servers, followed live.
import { invoke, listen, type EventHandler } from "../bridge";
import type { WorkerJobMissed, WorkerRunEvent } from "../contract/events";
import type { WorkerRunRequest, WorkerTargets } from "../contract/records";

export const worker = {
  resolveTargets: (targets: WorkerTargets) => invoke("worker_resolve_targets", { targets }),
  // The sudo password goes with this call only; the core keeps it for the run and drops it after.
  start: (request: WorkerRunRequest, sudoPassword: string | null, label: string | null = null) =>
    invoke("worker_run_start", { request, sudoPassword, label }),
  runAgainOnFailed: (runId: string, sudoPassword: string | null) => invoke("worker_run_again", { runId, sudoPassword }),
  status: (runId: string) => invoke("worker_run_status", { runId }),
  output: (runId: string, index: number) => invoke("worker_run_output", { runId, index }),
  cancel: (runId: string) => invoke("worker_run_cancel", { runId }),
  onRun: (handler: EventHandler<WorkerRunEvent>) => listen("worker-run", handler),
};

export const workerJobs = {
  list: () => invoke("worker_job_list", {}),
  save: (id: string | null, name: string, request: WorkerRunRequest, schedule: string | null) =>
    invoke("worker_job_save", { id, name, request, schedule }),
  remove: (id: string) => invoke("worker_job_delete", { id }),
  run: (id: string, sudoPassword: string | null) => invoke("worker_job_run", { id, sudoPassword }),
  setEnabled: (id: string, enabled: boolean) => invoke("worker_job_enable", { id, enabled }),
  onMissed: (handler: EventHandler<WorkerJobMissed>) => listen("worker-job-missed", handler),
};

export const workerHistory = {
  list: (query: string) => invoke("worker_history_list", { query }),
  get: (id: string) => invoke("worker_history_get", { id }),
  exportText: (id: string, format: "json" | "csv") => invoke("worker_history_export", { id, format }),
  remove: (id: string) => invoke("worker_history_delete", { id }),
  limit: (mib: number | null = null) => invoke("worker_history_limit", { mib }),
};
