// A run as the page follows it: the core's answer at start, then each "worker-run" event's changed hosts.
import type { WorkerRunEvent } from "../../lib/contract/events";
import type { WorkerHost, WorkerHostState, WorkerRun, WorkerTarget } from "../../lib/contract/records";

export interface FollowedRun extends WorkerRun {
  finished: boolean;
}

export function followed(run: WorkerRun): FollowedRun {
  return { ...run, finished: run.finishedAt !== null };
}

// The event's hosts replace theirs by index; an event of another run changes nothing.
export function applyRunEvent(run: FollowedRun, event: WorkerRunEvent): FollowedRun {
  if (event.runId !== run.runId) return run;
  const hosts = run.hosts.slice();
  for (const host of event.hosts) hosts[host.index] = host;
  return { ...run, hosts, summary: event.summary, finished: run.finished || event.finished };
}

export const STATE_LABEL: Record<WorkerHostState, string> = {
  waiting: "Waiting",
  connecting: "Connecting",
  running: "Running",
  done: "Done",
  failed: "Failed",
  timedOut: "Timed out",
  unreachable: "Unreachable",
  cancelled: "Cancelled",
};

export const STATE_TINT: Record<WorkerHostState, string> = {
  waiting: "text-tertiary",
  connecting: "text-blue-500",
  running: "text-blue-500",
  done: "text-green-600",
  failed: "text-red-500",
  timedOut: "text-amber-500",
  unreachable: "text-red-500",
  cancelled: "text-tertiary",
};

// Hosts "Run again on failed" takes: those that failed, timed out or could not be reached.
export function failedHosts(hosts: WorkerHost[]): WorkerHost[] {
  return hosts.filter((h) => h.state === "failed" || h.state === "timedOut" || h.state === "unreachable");
}

export function durationText(ms: number): string {
  if (ms < 1000) return `${ms} ms`;
  const seconds = ms / 1000;
  return seconds < 60 ? `${seconds.toFixed(1)} s` : `${Math.floor(seconds / 60)} min ${Math.round(seconds % 60)} s`;
}

// "NAME=value" lines; blank lines are skipped, a line without "=" is an error naming it.
export function parseEnv(text: string): { env: Record<string, string>; error: string | null } {
  const env: Record<string, string> = {};
  for (const line of text.split("\n")) {
    if (!line.trim()) continue;
    const at = line.indexOf("=");
    if (at <= 0) return { env, error: `Not NAME=value: ${line.slice(0, 40)}` };
    env[line.slice(0, at).trim()] = line.slice(at + 1);
  }
  return { env, error: null };
}

// The number of hosts past which a run is asked about, as the user set it (0: always); 10 when unset.
export function confirmAboveSetting(stored: string | null): number {
  const n = stored === null || stored.trim() === "" ? NaN : Number(stored);
  return Number.isInteger(n) && n >= 0 ? n : 10;
}

// The labels a run on them is asked about, as the user set them ("PROD, LIVE"); PROD when unset.
export function confirmLabelsSetting(stored: string | null): string[] {
  return (stored ?? "PROD")
    .split(",")
    .map((l) => l.trim())
    .filter(Boolean);
}

// What the user is asked before a run on more reachable hosts than `confirmAbove`, or on any reachable host
// labelled one of `askLabels` (in any case); null when it starts at once.
export function runQuestion(
  targets: WorkerTarget[],
  confirmAbove: number,
  text: string,
  askLabels: string[] = [],
): { title: string; message: string } | null {
  const reachable = targets.filter((t) => !t.unreachable);
  const asked = new Set(askLabels.map((l) => l.toLowerCase()));
  const marked = reachable.filter((t) => t.label && asked.has(t.label.toLowerCase()));
  if (reachable.length <= confirmAbove && marked.length === 0) return null;
  const names = marked.slice(0, 5).map((t) => `${t.name} (${t.label})`);
  const more = marked.length > 5 ? `, and ${marked.length - 5} more` : "";
  const labelled = marked.length > 0 ? `, ${marked.length} of them labelled: ${names.join(", ")}${more}` : "";
  const hosts = `${reachable.length} ${reachable.length === 1 ? "host" : "hosts"}`;
  return {
    title: marked.length > 0 ? "Run on labelled hosts?" : "Run on many hosts?",
    message: `This runs on ${hosts} at once${labelled}:\n${text.slice(0, 200)}`,
  };
}

// What comes next before a run starts: the question about its hosts when there is one, then the sudo
// password when it runs with sudo, then the start.
export function stepBeforeRun(
  answered: "nothing" | "question",
  needs: { question: boolean; sudo: boolean },
): "question" | "sudo" | "start" {
  if (answered === "nothing" && needs.question) return "question";
  return needs.sudo ? "sudo" : "start";
}
