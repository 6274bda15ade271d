import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../store/appStore";
import { Refusal, scriptCore, toastsShown, type Script } from "../../store/scriptedCore";
import { useDecrypt } from "./useDecrypt";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Decrypt = ReturnType<typeof useDecrypt>;
let decrypt: Decrypt;
function Probe({ report }: { report: (value: Decrypt) => void }) {
  report(useDecrypt());
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
beforeEach(async () => {
  useAppStore.getState().logout();
  await act(async () => root.render(<Probe report={(value) => (decrypt = value)} />));
});
afterEach(() => {
  act(() => root.render(null));
  delete window.__K5_BRIDGE__;
});

// Fills the form and runs it against the scripted core; answers the core's calls.
async function run(script: Script, fields = { container: "/in/a.enc.k5", key: "ABCD-EFGH" }) {
  const calls = scriptCore(script);
  act(() => {
    decrypt.fields.setContainer(fields.container);
    decrypt.fields.setRecoveryKey(fields.key);
  });
  await act(() => decrypt.proceed());
  return calls;
}
const opened = (calls: [string, Record<string, unknown>][]) => calls.filter(([name]) => name === "decrypt_command");

describe("useDecrypt", () => {
  it.each([
    ["an archive", { container: "", key: "k" }, "Please select an archive to decrypt"],
    ["a recovery key", { container: "/in/a.enc.k5", key: "" }, "Please enter the recovery key"],
  ])("asks for %s before calling the core", async (_case, fields, text) => {
    const calls = await run({}, fields);
    expect({ calls, toasts: toastsShown() }).toEqual({ calls: [], toasts: [["error", text]] });
  });

  it("opens at once when nothing in the destination is taken", async () => {
    const calls = await run({ decrypt_conflicts: [] });
    expect(opened(calls).map(([, args]) => args.conflicts)).toEqual([{}]);
    expect({ done: decrypt.done, busy: decrypt.busy, question: decrypt.question }).toEqual({
      done: true,
      busy: false,
      question: null,
    });
  });

  it("asks about each taken file, then opens with every answer", async () => {
    const calls = await run({ decrypt_conflicts: ["a.txt", "b.txt", "c.txt"] });
    expect(opened(calls)).toEqual([]);
    expect(decrypt.question?.taken[decrypt.question.at]).toBe("a.txt");
    act(() => decrypt.answer("rename", false));
    expect(decrypt.question?.taken[decrypt.question.at]).toBe("b.txt");
    await act(async () => decrypt.answer("skip", true));
    expect(decrypt.question).toBeNull();
    expect(opened(calls).map(([, args]) => args.conflicts)).toEqual([
      { "a.txt": "rename", "b.txt": "skip", "c.txt": "skip" },
    ]);
  });

  it("opens nothing when the core refuses the key", async () => {
    const calls = await run({ decrypt_conflicts: new Refusal("Wrong recovery key") });
    expect(opened(calls)).toEqual([]);
    expect({ done: decrypt.done, busy: decrypt.busy }).toEqual({ done: false, busy: false });
    expect(toastsShown()).toEqual([["error", "Decryption failed: Wrong recovery key"]]);
  });
});
