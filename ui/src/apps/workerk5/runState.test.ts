import { describe, expect, it } from "vitest";
import type { WorkerHost, WorkerRun } from "../../lib/contract/records";
import {
  applyRunEvent,
  confirmAboveSetting,
  confirmLabelsSetting,
  failedHosts,
  followed,
  parseEnv,
  runQuestion,
  stepBeforeRun,
} from "./runState";

const host = (index: number, state: WorkerHost["state"]): WorkerHost => ({
  index,
  serverId: `s${index}`,
  name: `web${index}`,
  host: "127.0.0.1",
  port: 22,
  state,
  exitStatus: null,
  error: "",
  durationMs: 0,
  stdoutBytes: 0,
  stderrBytes: 0,
  truncated: false,
});
const summary = { total: 2, waiting: 2, active: 0, ok: 0, failed: 0, timedOut: 0, unreachable: 0, cancelled: 0 };
const run: WorkerRun = {
  runId: "r1",
  label: "",
  jobId: null,
  request: {
    targets: { serverIds: [], folderIds: [], labels: [] },
    kind: "command",
    text: "true",
    env: {},
    sudo: false,
    timeoutSeconds: 0,
    concurrency: 16,
  },
  startedAt: 0,
  finishedAt: null,
  hosts: [host(0, "waiting"), host(1, "waiting")],
  summary,
};

describe("a followed run", () => {
  it("takes the changed hosts of its own events only", () => {
    const start = followed(run);
    const next = applyRunEvent(start, { runId: "r1", hosts: [host(1, "failed")], summary, finished: true });
    expect(next.hosts.map((h) => h.state)).toEqual(["waiting", "failed"]);
    expect(next.finished).toBe(true);
    expect(applyRunEvent(start, { runId: "other", hosts: [host(0, "done")], summary, finished: true })).toBe(start);
  });

  it("runs again on the hosts that did not end well", () => {
    const states = ["done", "failed", "timedOut", "unreachable", "cancelled"] as const;
    expect(failedHosts(states.map((s, i) => host(i, s))).map((h) => h.state)).toEqual([
      "failed",
      "timedOut",
      "unreachable",
    ]);
  });
});

describe("environment lines", () => {
  it.each([
    ["A=1\n\nB = two=2", { A: "1", B: " two=2" }, null],
    ["A=1\nnot a pair", { A: "1" }, "Not NAME=value: not a pair"],
  ])("%j", (text, env, error) => {
    expect(parseEnv(text)).toEqual({ env, error });
  });
});

describe("asking before a run", () => {
  it.each([
    [null, 10],
    ["", 10],
    ["0", 0],
    ["25", 25],
    ["-1", 10],
    ["2.5", 10],
    ["many", 10],
  ])("the stored setting %j reads as %d", (stored, n) => expect(confirmAboveSetting(stored)).toBe(n));

  const target = (name: string, label: string | null = null, unreachable: string | null = null) => ({
    serverId: name,
    name,
    host: "h",
    port: 22,
    unreachable,
    label,
  });
  const fleet = [target("a"), target("db", "Prod"), target("ftp", "PROD", "spoken to over ftp only, not SSH")];
  it.each([
    ["few hosts, no label asked about", 5, [], null],
    ["past the number", 1, [], "Run on many hosts?|This runs on 2 hosts at once:\nuptime"],
    [
      "a reachable host labelled so",
      5,
      ["prod"],
      "Run on labelled hosts?|This runs on 2 hosts at once, 1 of them labelled: db (Prod):\nuptime",
    ],
    ["only an unreachable one labelled so", 5, ["LIVE"], null],
  ])("%s", (_case, above, labels, asked) => {
    const q = runQuestion(fleet, above as number, "uptime", labels as string[]);
    expect(q ? `${q.title}|${q.message}` : null).toBe(asked);
  });

  it.each([
    [null, ["PROD"]],
    ["", []],
    [" prod , live,, ", ["prod", "live"]],
  ])("labels asked about, stored %j", (stored, labels) => expect(confirmLabelsSetting(stored)).toEqual(labels));
});

describe("the steps before a run", () => {
  it.each<[string, "nothing" | "question", boolean, boolean, string]>([
    ["nothing to ask", "nothing", false, false, "start"],
    ["the hosts asked about first", "nothing", true, true, "question"],
    ["sudo without a question", "nothing", false, true, "sudo"],
    ["the question answered, then sudo", "question", true, true, "sudo"],
    ["the question answered, no sudo", "question", true, false, "start"],
  ])("%s", (_case, answered, question, sudo, step) => {
    expect(stepBeforeRun(answered, { question, sudo })).toBe(step);
  });
});
