import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../store/appStore";
import type { VaultTab } from "../../store/types";
import { noteSavers } from "./tabs";
import { useTabClosing } from "./useTabClosing";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Closing = ReturnType<typeof useTabClosing>;
let closing: Closing;
function Probe({ report }: { report: (value: Closing) => void }) {
  report(useTabClosing("w1"));
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
const s = () => useAppStore.getState();
const openTabs = () => s().vaultWorkspaces[0].tabs.map((tab) => tab.id);
const toasts = () => s().toasts.map((toast) => toast.message);

const saved: VaultTab = { id: "t1", title: "Dashboard", type: "dashboard" };
const edited: VaultTab = { id: "t2", title: "Runbook", type: "note-edit", isModified: true };

beforeEach(async () => {
  s().logout();
  s().addVaultWorkspace({ id: "w1", projectId: "p1", projectName: "Ops", tabs: [], activeTabId: null });
  s().addVaultTab("w1", saved);
  s().addVaultTab("w1", edited);
  await act(async () => root.render(<Probe report={(value) => (closing = value)} />));
});
afterEach(() => {
  noteSavers.clear();
  act(() => root.render(null));
});

describe("closing a vault tab", () => {
  it("closes a saved tab at once", () => {
    act(() => closing.close(saved));
    expect({ tabs: openTabs(), asked: closing.unsaved }).toEqual({ tabs: ["t2"], asked: null });
  });

  it("asks about an unsaved one, and keeps it when told to", () => {
    act(() => closing.close(edited));
    expect(closing.unsaved).toEqual(edited);
    act(() => closing.keep());
    expect({ tabs: openTabs(), asked: closing.unsaved }).toEqual({ tabs: ["t1", "t2"], asked: null });
  });

  it("lets its changes go on Don't Save", () => {
    act(() => closing.close(edited));
    act(() => closing.discard(edited));
    expect({ tabs: openTabs(), asked: closing.unsaved }).toEqual({ tabs: ["t1"], asked: null });
  });

  it.each([
    ["closes once the save succeeds", true, ["t1"], ["Changes saved"]],
    ["stays open when the save fails", false, ["t1", "t2"], []],
  ])("on Save %s", async (_case, succeeds, tabs, shown) => {
    noteSavers.set("t2", async () => succeeds);
    act(() => closing.close(edited));
    await act(() => closing.saveAndClose(edited));
    expect({ tabs: openTabs(), toasts: toasts(), asked: closing.unsaved }).toEqual({
      tabs,
      toasts: shown,
      asked: null,
    });
  });
});
