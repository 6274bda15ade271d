import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StatusSample } from "../../../lib/contract/records";
import { DEFAULT_PREFERENCES } from "../../../lib/preferences";
import { useAppStore } from "../../../store/appStore";
import { StatusStrip } from "./StatusStrip";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let uptime = 100;
const sample = (): StatusSample => ({
  uptime_seconds: uptime,
  load_1: 0.1,
  load_5: 0.2,
  load_15: 0.3,
  cpu_busy_ticks: uptime * 10,
  cpu_total_ticks: uptime * 40,
  memory_used: 1024 ** 3,
  memory_total: 4 * 1024 ** 3,
  memory_percent: 25,
  disk_used: 1024 ** 3,
  disk_total: 2 * 1024 ** 3,
  disk_percent: 50,
  network_received: uptime * 1024,
  network_sent: uptime * 512,
});

// The core's answer to each sample asked for: the host's figures, or its failure.
let failure: string | null = null;
let asked: string[] = [];
let hidden = false;

const host = document.createElement("div");
document.body.appendChild(host);
const root = createRoot(host);

beforeEach(() => {
  vi.useFakeTimers();
  uptime = 100;
  failure = null;
  asked = [];
  hidden = false;
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  window.__K5_BRIDGE__ = {
    invoke: (name: string, args?: Record<string, unknown>) => {
      expect(name).toBe("insights_get_status_sample");
      asked.push(String(args?.sessionId));
      return failure === null ? Promise.resolve(sample()) : Promise.reject(failure);
    },
    listen: () => () => {},
  };
  useAppStore.setState({
    preferences: { ...DEFAULT_PREFERENCES, statusStrip: true },
    workspaces: [{ id: "w1", serverId: "srv", serverName: "host", tabs: [], activeTabId: null, splitMode: "none" }],
  });
});
afterEach(async () => {
  await act(async () => root.render(null));
  vi.useRealTimers();
});

const mount = (active = true, session = "s1") =>
  act(async () => root.render(<StatusStrip sessionId={session} workspaceId="w1" tabId="t1" active={active} />));
// The host's clock moves with the page's, a second at a time.
const advance = (ms: number) =>
  act(async () => {
    for (let left = ms; left > 0; left -= 1000) {
      uptime += Math.min(left, 1000) / 1000;
      await vi.advanceTimersByTimeAsync(Math.min(left, 1000));
    }
  });
const field = (key: string) => host.querySelector(`[data-status-field="${key}"]`)?.textContent;
const marker = () => host.querySelector<HTMLButtonElement>("[data-status-strip-hidden]");

describe("status strip", () => {
  it("asks at once, again a second later for the rates, then every 4 s, one session's figures", async () => {
    await mount();
    expect(asked).toEqual(["s1"]);
    expect(field("cpu")).toBe("CPU …");
    expect(field("memory")).toBe("Mem 25%");
    await advance(1000);
    expect(asked.length).toBe(2);
    expect(field("cpu")).toBe("CPU 25%");
    expect(field("network")).toBe("Net ↓ 1.0 KB/s ↑ 512 B/s");
    await advance(3999);
    expect(asked.length).toBe(2);
    await advance(1);
    expect(asked.length).toBe(3);
    await advance(8000);
    expect(asked).toEqual(["s1", "s1", "s1", "s1", "s1"]);
  });

  it.each([
    ["hidden from screen", { active: false }, {}],
    ["the default off", { active: true }, { statusStrip: false }],
    ["the server's own choice off", { active: true }, { statusStripServers: { srv: false } }],
  ])("%s: nothing is asked and nothing drawn", async (_name, { active }, preferences) => {
    useAppStore.setState({ preferences: { ...useAppStore.getState().preferences, ...preferences } });
    await mount(active);
    await advance(10_000);
    expect(asked).toEqual([]);
    expect(host.innerHTML).toBe("");
  });

  it("stops when the terminal leaves the screen and while the page is hidden", async () => {
    await mount();
    await advance(1000);
    await mount(false);
    expect(host.innerHTML).toBe("");
    await advance(20_000);
    expect(asked.length).toBe(2);
    await mount(true);
    expect(asked.length).toBe(3); // shown again: asked at once
    hidden = true;
    await advance(12_000);
    expect(asked.length).toBe(3);
    hidden = false;
    await advance(4000);
    expect(asked.length).toBe(4);
  });

  it("a host that cannot answer hides the strip, asks no more, and a click on the marker tries again", async () => {
    failure = "SSH error: Status unavailable: the host did not run the status command: terminals only";
    await mount();
    expect(host.querySelector("[data-status-strip]")).toBeNull();
    expect(marker()?.title).toBe(
      "Status strip hidden: Status unavailable: the host did not run the status command: terminals only. Click to try again.",
    );
    await advance(20_000);
    expect(asked.length).toBe(1);

    failure = null;
    await act(async () => marker()!.click());
    expect(asked.length).toBe(2);
    expect(marker()).toBeNull();
    expect(field("load")).toBe("Load 0.10 0.20 0.30");
  });

  it("another session starts afresh: its first figures are not paired with the last one's", async () => {
    await mount();
    await advance(1000);
    expect(field("cpu")).toBe("CPU 25%");
    await mount(true, "s2");
    expect(asked.at(-1)).toBe("s2");
    expect(field("cpu")).toBe("CPU …");
  });
});
