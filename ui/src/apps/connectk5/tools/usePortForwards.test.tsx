import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { Refusal, scriptCore, toastsShown, type Call } from "../../../store/scriptedCore";
import { POLL_MS, usePortForwards } from "./usePortForwards";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("the forwards shown", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  let shown: ReturnType<typeof usePortForwards>;
  let calls: Call[];
  let answer: { resolve: (list: unknown) => void }[];
  function Probe({ serverId, sessionId }: { serverId: string; sessionId: string }) {
    shown = usePortForwards(serverId, sessionId);
    return null;
  }
  const show = (serverId: string, sessionId = "s1") =>
    act(async () => root.render(<Probe serverId={serverId} sessionId={sessionId} />));
  const wait = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));
  const listed = () => calls.filter(([name]) => name === "port_forward_list").map(([, args]) => args.serverId);
  const forward = (id: string) => ({ id, name: id, status: "stopped" });

  beforeEach(() => {
    vi.useFakeTimers();
    useAppStore.setState({ toasts: [], portForwards: {} });
    answer = [];
    calls = scriptCore({ port_forward_list: () => new Promise((resolve) => answer.push({ resolve })) });
  });
  afterEach(() => {
    act(() => root.render(null));
    vi.useRealTimers();
    delete window.__K5_BRIDGE__;
  });

  it("loads until the first answer, then lists again every interval", async () => {
    await show("web");
    expect(shown).toMatchObject({ loading: true, forwards: [] });
    await act(async () => answer[0].resolve([forward("f1")]));
    expect(shown).toMatchObject({ loading: false, forwards: [{ id: "f1" }] });
    await wait(POLL_MS);
    expect(listed()).toEqual(["web", "web"]);
  });

  it("loads again for another server", async () => {
    await show("web");
    await act(async () => answer[0].resolve([forward("f1")]));
    await show("db");
    expect(shown.loading).toBe(true);
    await act(async () => answer[1].resolve([]));
    expect(shown).toMatchObject({ loading: false, forwards: [] });
    expect(listed()).toEqual(["web", "db"]);
  });

  it("says when the first list fails, and keeps later failures quiet", async () => {
    calls = scriptCore({ port_forward_list: new Refusal("Database error: locked") });
    await show("web");
    await wait(POLL_MS * 2);
    expect(listed()).toEqual(["web", "web", "web"]);
    expect(shown.loading).toBe(false);
    expect(toastsShown()).toEqual([["error", "Failed to load port forwards: Database error: locked"]]);
  });
});
