import { describe, expect, it } from "vitest";
import type { WorkerRunRequest } from "../../lib/contract/records";
import { draftOf, requestOf } from "./runDraft";
import { parseEnv } from "./runState";

const request: WorkerRunRequest = {
  targets: { serverIds: ["s1"], folderIds: ["f1"], labels: ["PROD"] },
  kind: "script",
  text: "echo $A",
  env: { A: "1", B: "x=y" },
  sudo: true,
  timeoutSeconds: 0,
  concurrency: 4,
};

describe("the Run tab's draft", () => {
  it("starts blank with the usual bounds", () => {
    expect(draftOf()).toEqual({
      targets: { serverIds: [], folderIds: [], labels: [] },
      kind: "command",
      text: "",
      envText: "",
      sudo: false,
      timeoutSeconds: 300,
      concurrency: 16,
    });
  });

  it("gives back the edited job's request, its environment as typed lines", () => {
    const draft = draftOf(request);
    expect(draft.envText).toBe("A=1\nB=x=y");
    expect(requestOf(draft, parseEnv(draft.envText).env)).toEqual(request);
  });
});
