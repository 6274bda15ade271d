import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "./appStore";
import { Refusal, scriptCore, toastsShown } from "./scriptedCore";
import { copySecret, SECRET_CLEAR_SECONDS } from "./secretClipboard";

// The system clipboard as the host keeps it.
let clipboard = "";
const clipboardCore = (extra: Record<string, unknown> = {}) =>
  scriptCore({
    "shell:clipboard.write_text": (args: { text: string }) => {
      clipboard = args.text;
      return null;
    },
    "shell:clipboard.read_text": () => clipboard,
    ...extra,
  });
// Runs the clearing timer and the clipboard calls it makes.
const clearTimeHasCome = async (seconds = SECRET_CLEAR_SECONDS) => vi.advanceTimersByTimeAsync(seconds * 1000);

beforeEach(() => {
  vi.useFakeTimers();
  useAppStore.getState().logout();
  clipboard = "";
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__K5_BRIDGE__;
});

describe("a copied secret", () => {
  it("is on the clipboard until its time is up, and the notice does not repeat it", async () => {
    clipboardCore();
    await copySecret("hunter2", "Password");
    expect(clipboard).toBe("hunter2");
    expect(toastsShown()).toEqual([["success", "Password copied to clipboard (cleared in 30 s)"]]);
    await clearTimeHasCome(SECRET_CLEAR_SECONDS - 1);
    expect(clipboard).toBe("hunter2");
    await clearTimeHasCome(1);
    expect(clipboard).toBe("");
  });

  it("is not cleared over something the user copied since", async () => {
    const calls = clipboardCore();
    await copySecret("hunter2");
    clipboard = "a note of the user's";
    await clearTimeHasCome();
    expect(clipboard).toBe("a note of the user's");
    expect(calls.map(([name]) => name)).toEqual(["shell:clipboard.write_text", "shell:clipboard.read_text"]);
  });

  it("a second secret takes over the clearing: the first timer clears nothing early", async () => {
    clipboardCore();
    await copySecret("first");
    await clearTimeHasCome(SECRET_CLEAR_SECONDS - 5);
    await copySecret("second");
    await clearTimeHasCome(10);
    expect(clipboard).toBe("second");
    await clearTimeHasCome(SECRET_CLEAR_SECONDS - 10);
    expect(clipboard).toBe("");
  });

  it("a copy that fails is said, and nothing is cleared later", async () => {
    const calls = clipboardCore({
      "shell:clipboard.write_text": new Refusal("shell:clipboard.write_text not allowed"),
    });
    await copySecret("hunter2");
    await clearTimeHasCome();
    expect(toastsShown()).toEqual([["error", "Failed to copy"]]);
    expect(calls.map(([name]) => name)).toEqual(["shell:clipboard.write_text"]);
  });

  it("a clipboard that cannot be read is left as it is", async () => {
    const calls = clipboardCore({ "shell:clipboard.read_text": new Refusal("no clipboard") });
    await copySecret("hunter2");
    await clearTimeHasCome();
    expect(clipboard).toBe("hunter2");
    expect(calls).toHaveLength(2);
  });
});
