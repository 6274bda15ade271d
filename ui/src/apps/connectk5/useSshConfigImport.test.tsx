import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { SshConfigHost } from "../../lib/contract/records";
import { useAppStore } from "../../store/appStore";
import { Refusal, savedFolder, scriptCore, settle } from "../../store/scriptedCore";
import { NEW_FOLDER, useSshConfigImport } from "./useSshConfigImport";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Import = ReturnType<typeof useSshConfigImport>;
let dialog: Import;
let closed = 0;
const report = (value: Import) => (dialog = value);
function Probe() {
  report(useSshConfigImport(() => closed++));
  return null;
}

const host = (alias: string, fields: Partial<SshConfigHost> = {}): SshConfigHost => ({
  alias,
  hostName: `${alias}.example`,
  user: null,
  port: 22,
  identityFile: null,
  proxyJump: null,
  agentForwarding: false,
  x11Forwarding: "off",
  saved: false,
  savedAs: null,
  refusal: null,
  ...fields,
});
const HOSTS = [host("web"), host("db", { saved: true }), host("odd", { refusal: "ProxyCommand" }), host("cache")];

const root = createRoot(document.createElement("div"));
beforeEach(() => {
  closed = 0;
  useAppStore.getState().logout();
});
afterEach(async () => {
  await act(async () => root.render(null));
  delete window.__K5_BRIDGE__;
});

describe("importing from ~/.ssh/config", () => {
  it.each([
    ["the SSH config folder, made when missing", [], NEW_FOLDER, "made", true],
    ["the SSH config folder already there", [savedFolder("f1", { name: "SSH config" })], NEW_FOLDER, "f1", false],
    [
      "a nested SSH config folder is not it",
      [savedFolder("f1", { name: "SSH config", parentId: "p" })],
      NEW_FOLDER,
      "made",
      true,
    ],
    ["the root", [], "", null, false],
    ["a chosen folder", [savedFolder("f2")], "f2", "f2", false],
  ])("into %s", async (_, folders, target, folderId, creates) => {
    useAppStore.setState({ folders });
    const calls = scriptCore({
      ssh_config_hosts: { path: "/home/u/.ssh/config", hosts: HOSTS, warnings: [] },
      create_folder: savedFolder("made", { name: "SSH config" }),
      ssh_config_import: { imported: [], skipped: [] },
    });
    await act(async () => root.render(<Probe />));
    await act(settle);
    expect([...dialog.chosen]).toEqual(["web", "cache"]);
    act(() => dialog.toggle("cache"));
    act(() => dialog.setTarget(target));
    await act(() => dialog.runImport());
    expect(calls.filter(([name]) => name === "create_folder").length).toBe(creates ? 1 : 0);
    expect(calls.at(-1)).toEqual(["ssh_config_import", { path: null, aliases: ["web"], folderId }]);
    expect(closed).toBe(1);
  });

  it("a refused import keeps the dialog open", async () => {
    scriptCore({
      ssh_config_hosts: { path: "/home/u/.ssh/config", hosts: HOSTS, warnings: [] },
      ssh_config_import: new Refusal("disk full"),
    });
    await act(async () => root.render(<Probe />));
    await act(settle);
    act(() => dialog.setTarget(""));
    await act(() => dialog.runImport());
    expect(useAppStore.getState().toasts.map((t) => t.message)).toEqual([
      "Failed to import from SSH config: disk full",
    ]);
    expect([closed, dialog.busy]).toEqual([0, false]);
  });
});
