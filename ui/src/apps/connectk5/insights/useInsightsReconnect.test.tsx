import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { type Call, scriptCore } from "../../../store/scriptedCore";
import type { AutoReconnect } from "../terminal/useAutoReconnect";
import { useInsightsReconnect } from "./useInsights";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The tab as the workspace holds it; its session follows the store, as the dashboard's does.
let lost: AutoReconnect | null = null;
function Probe({ report }: { report: (value: AutoReconnect | null) => void }) {
  const sessionId = useAppStore((s) => s.workspaces[0]?.tabs[0]?.sessionId ?? "");
  report(useInsightsReconnect("w1", "t1", sessionId));
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
let calls: Call[] = [];
const listeners = new Map<string, (payload: unknown) => void>();
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const sessionOfTab = () => useAppStore.getState().workspaces[0].tabs[0].sessionId;

beforeEach(async () => {
  vi.useFakeTimers();
  useAppStore.getState().logout();
  useAppStore.setState({
    workspaces: [
      {
        id: "w1",
        serverId: "srv",
        serverName: "web",
        tabs: [{ id: "t1", sessionId: "s1", title: "Insights", type: "insights" }],
        activeTabId: "t1",
        splitMode: "none",
      },
    ],
  });
  calls = scriptCore({ ssh_connect: "s2" });
  window.__K5_BRIDGE__!.listen = (event: string, handler: (payload: unknown) => void) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  };
  await act(async () => root.render(<Probe report={(value) => (lost = value)} />));
});
afterEach(async () => {
  await act(async () => root.render(null));
  vi.useRealTimers();
  delete window.__K5_BRIDGE__;
});

const connects = () => calls.filter(([name]) => name === "ssh_connect");
const sessionEnds = () => act(async () => listeners.get("ssh-status-s1")?.("disconnected"));

describe("an insights tab whose session ended", () => {
  it("is left alone while its session lives", async () => {
    await advance(5000);
    expect([lost, connects()]).toEqual([null, []]);
  });

  it("is left alone when only the session's shell ended (its exit said first)", async () => {
    await act(async () => listeners.get("ssh-exit-s1")?.({ exit_status: 1 }));
    await sessionEnds();
    await advance(5000);
    expect([lost, connects()]).toEqual([null, []]);
  });

  it("connects anew after a second and moves to the new session", async () => {
    await sessionEnds();
    await advance(0);
    expect(lost?.secondsLeft).toBe(1);
    await advance(1100);
    expect(connects()).toEqual([["ssh_connect", { serverId: "srv", directory: null, logged: false }]]);
    expect([sessionOfTab(), lost]).toEqual(["s2", null]);
  });

  it("with the preference off, waits for the user", async () => {
    await act(async () => useAppStore.getState().setPreferences({ autoReconnect: false }));
    await sessionEnds();
    await advance(70_000);
    expect([lost?.secondsLeft, connects()]).toEqual([null, []]);
    await act(async () => lost?.now());
    expect([connects().length, sessionOfTab()]).toEqual([1, "s2"]);
  });
});
