import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CurrentMetrics } from "../../../lib/contract/records";
import { useMetricsPoll, type MetricsPoll } from "./useInsights";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const sample: CurrentMetrics = {
  cpu_percent: 5,
  memory_percent: 10,
  memory_used: 1,
  memory_total: 2,
  swap_percent: 0,
  swap_used: 0,
  swap_total: 0,
  network_in_rate: 1,
  network_out_rate: 2,
};

// The core's answers to the metrics command, one script entry per call (the last one repeats).
let script: (() => Promise<unknown>)[] = [];
let calls = 0;
const ok = () => Promise.resolve(sample);
const fail = (text: string) => () => Promise.reject(text);

let poll: MetricsPoll;
function Probe({
  interval,
  session = "s1",
  report,
}: {
  interval: number;
  session?: string;
  report: (value: MetricsPoll) => void;
}) {
  report(useMetricsPoll(session, true, interval));
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
let hidden = false;

beforeEach(() => {
  vi.useFakeTimers();
  calls = 0;
  hidden = false;
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  window.__K5_BRIDGE__ = {
    invoke: (name: string) => {
      expect(name).toBe("insights_get_current_metrics");
      const next = script[Math.min(calls, script.length - 1)];
      calls++;
      return next();
    },
    listen: () => () => {},
  };
});
afterEach(async () => {
  await act(async () => root.render(null));
  vi.useRealTimers();
});

const mount = (interval = 1000, session = "s1") =>
  act(async () => root.render(<Probe interval={interval} session={session} report={(value) => (poll = value)} />));
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

describe("metrics poll", () => {
  it("fetches at 100 ms, then every interval, and keeps 60 samples", async () => {
    script = [ok];
    await mount(1000);
    await advance(99);
    expect(calls).toBe(0);
    await advance(1);
    expect(calls).toBe(1);
    await advance(69_000);
    expect(calls).toBe(70);
    expect(poll.series.cpu).toHaveLength(60);
    expect(poll.metrics).toEqual(sample);
  });

  it("skips while the page is hidden and fetches once on becoming visible", async () => {
    script = [ok];
    await mount(1000);
    await advance(100);
    hidden = true;
    await advance(5000);
    expect(calls).toBe(1);
    hidden = false;
    await act(async () => {
      document.dispatchEvent(new Event("visibilitychange"));
    });
    expect(calls).toBe(2);
  });

  it("waits for a slow answer instead of asking again on every tick", async () => {
    let answer: (value: CurrentMetrics) => void = () => {};
    script = [
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
      ok,
    ];
    await mount(1000);
    await advance(3100);
    expect(calls).toBe(1);
    await act(async () => answer(sample));
    await advance(1000);
    expect(calls).toBe(2);
    expect(poll.series.cpu).toHaveLength(2);
  });

  it("ignores failures that are not a lost connection", async () => {
    script = [fail("parse error: bad number")];
    await mount(1000);
    await advance(3100);
    expect(calls).toBe(4);
    expect({ connected: poll.connected, reconnecting: poll.reconnecting, error: poll.connectionError }).toEqual({
      connected: true,
      reconnecting: false,
      error: null,
    });
  });

  it("tries three times 5 s apart after a loss, then waits for Retry", async () => {
    script = [fail("SSH session closed")];
    await mount(1000);
    await advance(100);
    expect({ connected: poll.connected, reconnecting: poll.reconnecting, attempts: poll.attempts }).toEqual({
      connected: false,
      reconnecting: true,
      attempts: 1,
    });
    await advance(4999);
    expect(calls).toBe(1);
    await advance(1);
    expect([calls, poll.attempts]).toEqual([2, 2]);
    await advance(10_000);
    expect([calls, poll.attempts, poll.reconnecting]).toEqual([4, 3, false]);
    expect(poll.connectionError).toBe("SSH session closed");
    await advance(60_000);
    expect(calls).toBe(4);

    // Retry restarts the poll; its first answer clears the banner.
    script = [ok];
    calls = 0;
    await act(async () => poll.retry());
    expect([poll.reconnecting, poll.attempts]).toEqual([true, 0]);
    await advance(100);
    expect({ connected: poll.connected, reconnecting: poll.reconnecting, error: poll.connectionError }).toEqual({
      connected: true,
      reconnecting: false,
      error: null,
    });
  });

  it("a reconnection that answers resumes polling", async () => {
    script = [fail("connection reset"), ok];
    await mount(1000);
    await advance(100);
    await advance(5000);
    expect({ connected: poll.connected, attempts: poll.attempts, error: poll.connectionError }).toEqual({
      connected: true,
      attempts: 0,
      error: null,
    });
    const before = calls;
    await advance(2100);
    expect(calls).toBeGreaterThan(before);
  });

  it("a new session (the tab connected again) polls afresh, whatever the old one came to", async () => {
    script = [fail("SSH session closed")];
    await mount(1000);
    await advance(20_000);
    expect([poll.connected, poll.attempts, poll.reconnecting]).toEqual([false, 3, false]);
    script = [ok];
    calls = 0;
    await mount(1000, "s2");
    expect({ connected: poll.connected, attempts: poll.attempts, error: poll.connectionError }).toEqual({
      connected: true,
      attempts: 0,
      error: null,
    });
    await advance(100);
    expect([calls, poll.series.cpu.length]).toEqual([1, 1]);
  });
});
