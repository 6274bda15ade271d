import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { useFormAction, type FormWork } from "./useFormAction";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let form: ReturnType<typeof useFormAction>;
function Probe({ report }: { report: (value: ReturnType<typeof useFormAction>) => void }) {
  report(useFormAction());
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
afterEach(() => act(() => root.render(null)));

async function mount() {
  await act(async () => root.render(<Probe report={(value) => (form = value)} />));
}

describe("useFormAction", () => {
  const cases: [string, FormWork, string | undefined, string, boolean][] = [
    ["a text the work answers", async () => "Incorrect password", undefined, "Incorrect password", false],
    [
      "a command's rejection",
      () => Promise.reject("Database error: locked"),
      undefined,
      "Database error: locked",
      false,
    ],
    [
      "a rejection the form words itself",
      () => Promise.reject("x"),
      "Failed to verify password",
      "Failed to verify password",
      false,
    ],
    ["success", async () => undefined, "unused", "", true],
  ];
  it.each(cases)("%s", async (_case, work, failureText, error, ok) => {
    await mount();
    let answer: boolean | undefined;
    await act(async () => {
      answer = await form.run(work, failureText);
    });
    expect({ answer, busy: form.busy, error: form.error }).toEqual({ answer: ok, busy: false, error });
  });

  it("runs one at a time and is busy meanwhile", async () => {
    await mount();
    let finish!: () => void;
    let first!: Promise<boolean>;
    await act(async () => {
      first = form.run(() => new Promise<void>((resolve) => (finish = resolve)));
    });
    expect(form.busy).toBe(true);
    let second: boolean | undefined;
    await act(async () => {
      second = await form.run(async () => "never");
    });
    expect(second).toBe(false);
    await act(async () => {
      finish();
      await first;
    });
    expect({ busy: form.busy, error: form.error }).toEqual({ busy: false, error: "" });
  });
});
