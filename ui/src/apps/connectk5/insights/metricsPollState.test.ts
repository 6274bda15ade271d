import { describe, expect, it } from "vitest";
import type { CurrentMetrics } from "../../../lib/contract/records";
import { freshMetricsPoll, type MetricsPollAction, metricsPollReducer } from "./metricsPollState";

const sample = { cpu_percent: 5, memory_percent: 10 } as CurrentMetrics;
const run = (actions: MetricsPollAction[]) => {
  const { connected, reconnecting, connectionError, attempts } = actions.reduce(metricsPollReducer, freshMetricsPoll());
  return { connected, reconnecting, connectionError, attempts };
};

describe("the metrics poll's connection", () => {
  it.each<[string, MetricsPollAction[], ReturnType<typeof run>]>([
    [
      "a loss tries again, polling stopped",
      [
        { type: "lost", error: "Session not found" },
        { type: "trying", attempt: 1 },
      ],
      { connected: false, reconnecting: true, connectionError: "Session not found", attempts: 1 },
    ],
    [
      "a try that reaches the host polls again",
      [{ type: "lost", error: "x" }, { type: "trying", attempt: 2 }, { type: "recovered" }],
      { connected: true, reconnecting: false, connectionError: null, attempts: 0 },
    ],
    [
      "the tries run out and wait for the user",
      [{ type: "lost", error: "x" }, { type: "trying", attempt: 3 }, { type: "gaveUp" }],
      { connected: false, reconnecting: false, connectionError: "x", attempts: 3 },
    ],
    [
      "the user's retry polls at once; the error shows until an answer",
      [{ type: "lost", error: "x" }, { type: "trying", attempt: 3 }, { type: "gaveUp" }, { type: "retry" }],
      { connected: true, reconnecting: true, connectionError: "x", attempts: 0 },
    ],
    [
      "an answer clears it",
      [{ type: "lost", error: "x" }, { type: "retry" }, { type: "fetched", metrics: sample, at: 1 }],
      { connected: true, reconnecting: false, connectionError: null, attempts: 0 },
    ],
  ])("%s", (_, actions, expected) => {
    expect(run(actions)).toEqual(expected);
  });

  it("a new session starts with no figures", () => {
    const polled = metricsPollReducer(freshMetricsPoll(), { type: "fetched", metrics: sample, at: 1 });
    expect(polled.series.cpu).toEqual([{ timestamp: 1, value: 5 }]);
    expect(metricsPollReducer(polled, { type: "reset" })).toEqual(freshMetricsPoll());
  });
});
