import { act, useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../store/appStore";
import { type SidebarTab, useServerSearchShortcut } from "./useServerSearchShortcut";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Seen = { collapsed: boolean; tab: SidebarTab; searchTriggered: boolean };
let seen: Seen = { collapsed: false, tab: "servers", searchTriggered: false };
const report = (value: Seen) => (seen = value);
function Probe({ start }: { start: { collapsed: boolean; tab: SidebarTab } }) {
  const [collapsed, setCollapsed] = useState(start.collapsed);
  const [tab, setTab] = useState(start.tab);
  const { searchTriggered } = useServerSearchShortcut({ collapsed, tab }, setCollapsed, setTab);
  report({ collapsed, tab, searchTriggered });
  return null;
}

const host = document.createElement("div");
const root = createRoot(host);
const press = (key: string, ctrlKey = false) =>
  act(() => {
    document.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey, bubbles: true }));
  });

beforeEach(() => {
  useAppStore.getState().logout();
  useAppStore.setState({ activeApp: "connectk5", isLocked: false });
});
afterEach(async () => {
  await act(async () => root.render(null));
});

describe("the server search shortcut", () => {
  it.each([
    [{ collapsed: true, tab: "sessions" as const }],
    [{ collapsed: false, tab: "sessions" as const }],
    [{ collapsed: false, tab: "servers" as const }],
  ])("opens the server search from %j and Escape puts the sidebar back", async (start) => {
    await act(async () => root.render(<Probe start={start} />));
    await press("k", true);
    expect(seen).toEqual({ collapsed: false, tab: "servers", searchTriggered: true });
    await press("k", true);
    await press("Escape");
    expect({ collapsed: seen.collapsed, tab: seen.tab }).toEqual(start);
    // A second Escape has nothing left to put back.
    await press("Escape");
    expect({ collapsed: seen.collapsed, tab: seen.tab }).toEqual(start);
  });

  it.each([
    ["locked", { isLocked: true }],
    ["in another app", { activeApp: "vaultk5" }],
  ])("does nothing while %s", async (_, state) => {
    useAppStore.setState(state);
    await act(async () => root.render(<Probe start={{ collapsed: true, tab: "sessions" }} />));
    await press("k", true);
    expect(seen).toEqual({ collapsed: true, tab: "sessions", searchTriggered: false });
  });
});
