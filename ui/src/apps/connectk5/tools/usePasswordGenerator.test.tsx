import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { Refusal, scriptCore, toastsShown, type Call } from "../../../store/scriptedCore";
import { REGENERATE_MS, usePasswordGenerator } from "./usePasswordGenerator";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("the password generator", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  let generator: ReturnType<typeof usePasswordGenerator>;
  let calls: Call[];
  let made = 0;
  function Probe() {
    generator = usePasswordGenerator();
    return null;
  }
  const answer = () => ({ password: `pw${++made}`, strength: "strong" });
  const mount = () => act(async () => root.render(<Probe />));
  const wait = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));
  const generated = () => calls.filter(([name]) => name === "password_generate").length;

  beforeEach(() => {
    vi.useFakeTimers();
    made = 0;
    useAppStore.setState({ toasts: [] });
    calls = scriptCore({ password_generate: answer });
  });
  afterEach(() => {
    act(() => root.render(null));
    vi.useRealTimers();
    delete window.__K5_BRIDGE__;
  });

  it("makes a password at once, the newest first in its history", async () => {
    await mount();
    expect(generator).toMatchObject({ password: "pw1", strength: "strong", percent: 80, history: ["pw1"] });
    await act(async () => generator.generate());
    expect(generator.history).toEqual(["pw2", "pw1"]);
  });

  it("makes one again once the length settles, not at each step", async () => {
    await mount();
    act(() => generator.set("length", 30));
    await wait(REGENERATE_MS / 2);
    act(() => generator.set("length", 31));
    await wait(REGENERATE_MS - 1);
    expect(generated()).toBe(1);
    await wait(1);
    expect(generated()).toBe(2);
    expect(calls[1][1]).toMatchObject({ options: { length: 31 } });
  });

  it("asks for a character type instead of calling the core without one", async () => {
    await mount();
    act(() => (["uppercase", "lowercase", "numbers", "symbols"] as const).forEach((k) => generator.set(k, false)));
    await wait(REGENERATE_MS);
    expect(generated()).toBe(1);
    expect(toastsShown()).toEqual([["error", "Please select at least one character type"]]);
  });

  it("says why the core made none", async () => {
    calls = scriptCore({ password_generate: new Refusal("Invalid options") });
    await mount();
    expect(generator.password).toBe("");
    expect(toastsShown()).toEqual([["error", "Failed to generate password: Invalid options"]]);
  });
});
