import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { Refusal, scriptCore } from "../../../store/scriptedCore";
import type { X11Forwarding } from "../../../store/types";
import { useQuickConnect } from "./useQuickConnect";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Form = ReturnType<typeof useQuickConnect>;
let form: Form;
let closed = 0;
const report = (value: Form) => (form = value);
function Probe({ initial }: { initial: string }) {
  report(useQuickConnect(initial, () => closed++));
  return null;
}

const root = createRoot(document.createElement("div"));
beforeEach(() => {
  closed = 0;
  useAppStore.getState().logout();
});
afterEach(async () => {
  await act(async () => root.render(null));
  delete window.__K5_BRIDGE__;
});

describe("the quick connect form", () => {
  it.each<[string, string, X11Forwarding | null, string, X11Forwarding]>([
    ["a command line's user and -Y", "ssh -Y bob@h", null, "bob", "trusted"],
    ["a typed user where the text names none", "h", null, "alice", "off"],
    ["the user's X11 choice over the command line's", "ssh -X bob@h", "off", "bob", "off"],
  ])("connects with %s", async (_, text, x11, username, x11Forwarding) => {
    const calls = scriptCore({ ssh_quick_connect: "ssh-q" });
    await act(async () => root.render(<Probe initial={text} />));
    expect(form.ready).toBe(username === "bob");
    act(() => form.setUser(" alice "));
    if (x11) act(() => form.setX11(x11));
    expect(form.ready).toBe(true);
    await act(() => form.connect());
    expect(calls.map(([name, args]) => [name, args.username, args.x11Forwarding])).toEqual([
      ["ssh_quick_connect", username, x11Forwarding],
    ]);
    expect(closed).toBe(1);
  });

  it("a refused connect stays open with the reason", async () => {
    scriptCore({ ssh_quick_connect: new Refusal("Authentication failed") });
    await act(async () => root.render(<Probe initial="bob@h" />));
    await act(() => form.connect());
    expect([form.error, form.busy, closed]).toEqual(["Authentication failed", false, 0]);
  });
});
