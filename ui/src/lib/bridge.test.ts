import { afterEach, describe, expect, it } from "vitest";
import { invoke, listen, waitForBridge, type K5Bridge } from "./bridge";

afterEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("bridge wrapper", () => {
  it("rejects with a plain text and listens to nothing without a host", async () => {
    await expect(invoke("check_setup_needed")).rejects.toBe("The desktop bridge is not available");
    expect(typeof listen("x", () => {})).toBe("function");
    expect(await waitForBridge(2, 1)).toBeUndefined();
  });

  it("finds a bridge that arrives while it waits and passes calls through", async () => {
    const calls: unknown[] = [];
    const fake: K5Bridge = {
      invoke: async (name, args) => {
        calls.push([name, args]);
        return true;
      },
      listen: () => () => {},
    };
    setTimeout(() => (window.__K5_BRIDGE__ = fake), 5);
    expect(await waitForBridge(10, 5)).toBe(fake);
    expect(await invoke("check_setup_needed")).toBe(true);
    expect(calls).toEqual([["check_setup_needed", {}]]);
  });
});
