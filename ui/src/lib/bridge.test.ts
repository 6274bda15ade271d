import { afterEach, describe, expect, it } from "vitest";
import { ssh } from "./api/remote";
import { invoke, listen, waitForBridge, type K5Bridge } from "./bridge";

afterEach(() => {
  delete window.__K5_BRIDGE__;
});

describe("bridge wrapper", () => {
  it("rejects with a plain text and listens to nothing without a host", async () => {
    await expect(invoke("check_setup_needed")).rejects.toBe("The desktop bridge is not available");
    expect(typeof listen("transfer-complete", () => {})).toBe("function");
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

describe("typed bridge", () => {
  it("sends an empty argument object when a command takes none, and the given one otherwise", async () => {
    const calls: unknown[] = [];
    window.__K5_BRIDGE__ = {
      invoke: async (name, args) => {
        calls.push([name, args]);
        return null;
      },
      listen: () => () => {},
    };
    await invoke("logout");
    await invoke("load_profile", { id: "p1" });
    expect(calls).toEqual([
      ["logout", {}],
      ["load_profile", { id: "p1" }],
    ]);
  });

  it("hands the host the promise a stream handler returns, so the host can hold the stream back", async () => {
    let hostHandler: ((payload: unknown) => void | Promise<void>) | undefined;
    let options: unknown;
    window.__K5_BRIDGE__ = {
      invoke: async () => null,
      listen: (_event, handler, given) => {
        hostHandler = handler;
        options = given;
        return () => {};
      },
    };
    const seen: Uint8Array[] = [];
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    ssh.onOutput("s1", (bytes) => {
      seen.push(bytes);
      return held;
    });
    // A terminal's output asks the host for its bytes typed.
    expect(options).toEqual({ bytes: "typed" });
    const answer = hostHandler?.(new Uint8Array([104, 105]));
    expect(answer).toBe(held);
    expect(seen).toEqual([new Uint8Array([104, 105])]);
    release();
    await answer;
  });
});
