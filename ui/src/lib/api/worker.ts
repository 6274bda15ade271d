// Worker-K5: one command or script run on many servers, followed live.
import { invoke, listen, type EventHandler } from "../bridge";
import type { WorkerRunEvent } from "../contract/events";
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
