import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { savedServer, scriptCore, workspaceOf } from "../../../store/scriptedCore";
import { askAndPaste } from "./terminalPaste";
import { registerTerminalInput } from "./terminalInputs";

const tab = { id: "t1", sessionId: "s1", title: "web", type: "terminal" as const };

describe("a paste into a terminal", () => {
  let pasted: string[];
  let unregister: () => void;
  beforeEach(() => {
    useAppStore.getState().logout();
    pasted = [];
    unregister = registerTerminalInput(tab.id, { send: () => {}, paste: (text) => pasted.push(text) });
  });
  afterEach(() => {
    unregister();
    delete window.__K5_BRIDGE__;
  });

  const setUp = (label: string | null, confirmLabelledPaste: boolean) =>
    useAppStore.setState({
      servers: [savedServer("web", { label })],
      workspaces: [workspaceOf("w1", [tab], { serverId: "web" })],
      preferences: { ...useAppStore.getState().preferences, confirmLabelledPaste },
    });

  it.each<[string, string | null, boolean, boolean | undefined, string[], boolean]>([
    ["into an unlabelled server goes out without a question", null, true, undefined, ["ls"], false],
    ["into a labelled server with the question off goes out at once", "PROD", false, undefined, ["ls"], false],
    ["into a labelled server goes out once the user says yes", "PROD", true, true, ["ls"], true],
    ["into a labelled server is dropped when the user says no", "PROD", true, false, [], true],
  ])("%s", async (_, label, ask, answer, expected, asked) => {
    setUp(label, ask);
    const calls = scriptCore({ "shell:dialog.confirm": answer });
    await askAndPaste("w1", tab.id, "ls");
    expect(pasted).toEqual(expected);
    expect(calls.some(([name]) => name === "shell:dialog.confirm")).toBe(asked);
  });
});
