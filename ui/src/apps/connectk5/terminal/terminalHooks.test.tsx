import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { Refusal, scriptCore, workspaceOf } from "../../../store/scriptedCore";
import { useTerminalMenu } from "./useTerminalMenu";
import type { SearchAddon } from "@xterm/addon-search";
import { terminalMenuActions } from "./terminalMenuActions";
import { useTerminalFind } from "./TerminalSearchBar";
import { useTerminalReconnect } from "./useTerminalReconnect";
import { useTerminalSearch } from "./useTerminalSearch";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const host = document.createElement("div");
const root = createRoot(host);
afterEach(() => act(() => root.render(null)));

// Renders `use` and hands its newest answer back.
function mount<T>(use: () => T): { current: T } {
  const seen = {} as { current: T };
  function Probe({ report }: { report: (value: T) => void }) {
    report(use());
    return null;
  }
  act(() => root.render(<Probe report={(value) => (seen.current = value)} />));
  return seen;
}

describe("the terminal's search", () => {
  it("loads its add-on into each new terminal closed, and closing it clears the marks and gives the keys back", () => {
    const focus = vi.fn();
    const search = mount(() => useTerminalSearch({ current: { focus } }));
    const term = { loadAddon: vi.fn() };
    let undo = () => {};
    act(() => search.current.setOpen(true));
    act(() => void (undo = search.current.attach(term)));
    expect(search.current.open).toBe(false);
    const addon = search.current.search();
    expect(term.loadAddon).toHaveBeenCalledWith(addon);
    const cleared = vi.spyOn(addon!, "clearDecorations");
    act(() => search.current.setOpen(true));
    act(() => search.current.close());
    expect(search.current.open).toBe(false);
    expect(cleared).toHaveBeenCalled();
    expect(focus).toHaveBeenCalled();
    undo();
    expect(search.current.search()).toBeNull();
  });
});

describe("the terminal's context menu", () => {
  it("opens where the click was with the selection trimmed, and closes", () => {
    const menu = mount(() => useTerminalMenu(() => "  ls -la \n"));
    const preventDefault = vi.fn();
    act(() => menu.current.openAt({ clientX: 40, clientY: 12, preventDefault }));
    expect(preventDefault).toHaveBeenCalled();
    expect(menu.current.menu).toEqual({ x: 40, y: 12, selection: "ls -la" });
    act(() => menu.current.close());
    expect(menu.current.menu).toBeNull();
  });

  it("opens with no selection when the terminal is gone", () => {
    const menu = mount(() => useTerminalMenu(() => undefined));
    act(() => menu.current.openAt({ clientX: 1, clientY: 2, preventDefault: () => {} }));
    expect(menu.current.menu?.selection).toBe("");
  });
});

describe("reconnecting a terminal", () => {
  const tab = {
    id: "t1",
    sessionId: "old",
    title: "db",
    type: "terminal" as const,
    serverId: "db",
    serverName: "db",
    cwd: "/srv",
  };
  beforeEach(() => {
    useAppStore.getState().logout();
    useAppStore.setState({ workspaces: [workspaceOf("w1", [tab], { serverId: "web" })] });
  });
  afterEach(() => void delete window.__K5_BRIDGE__);

  const reconnecting = (onReconnected = () => {}) =>
    mount(() =>
      useTerminalReconnect({
        sessionId: "old",
        workspaceId: "w1",
        tabId: "t1",
        kind: "ssh",
        lost: false,
        onReconnected,
      }),
    );

  it("puts the tab on a new session of its own server in its folder, going on with the same log", async () => {
    const calls = scriptCore({ ssh_connect: "new", get_port_forwards: [] });
    const back = vi.fn();
    const way = reconnecting(back);
    let failure: string | null = "unset";
    await act(async () => void (failure = await way.current.reconnect()));
    expect(failure).toBeNull();
    expect(calls[0]).toEqual([
      "ssh_connect",
      expect.objectContaining({ serverId: "db", directory: "/srv", continueLogOf: "old" }),
    ]);
    expect(useAppStore.getState().workspaces[0].tabs[0].sessionId).toBe("new");
    expect(back).toHaveBeenCalled();
    expect(way.current.reconnecting).toBe(false);
  });

  it("lets the new session go when the tab was closed while it connected", async () => {
    const calls = scriptCore({
      ssh_connect: () => (useAppStore.setState({ workspaces: [workspaceOf("w1", [], { serverId: "web" })] }), "new"),
    });
    const way = reconnecting();
    let failure: string | null = null;
    await act(async () => void (failure = await way.current.reconnect()));
    expect(failure).toBe("the tab is closed");
    expect(calls).toContainEqual(["ssh_disconnect", { sessionId: "new" }]);
  });

  it("answers why when the server refuses, and when the workspace is gone", async () => {
    scriptCore({ ssh_connect: new Refusal("SSH error: Connection refused") });
    const way = reconnecting();
    let failure: string | null = null;
    await act(async () => void (failure = await way.current.reconnect()));
    expect(failure).toBe("SSH error: Connection refused");
    act(() => useAppStore.setState({ workspaces: [] }));
    await act(async () => void (failure = await way.current.reconnect()));
    expect(failure).toBe("the workspace is closed");
  });
});

describe("the search bar's find", () => {
  const addon = () => ({
    onDidChangeResults: vi.fn(() => ({ dispose: () => {} })),
    findNext: vi.fn(),
    findPrevious: vi.fn(),
    clearDecorations: vi.fn(),
  });

  it.each<[string, string, boolean, "findNext" | "findPrevious" | "clearDecorations"]>([
    ["text finds the next match", "err", false, "findNext"],
    ["Shift+Enter finds the previous one", "err", true, "findPrevious"],
    ["no text clears the marks", "", false, "clearDecorations"],
  ])("%s", (_, text, backwards, called) => {
    const search = addon();
    const find = mount(() => useTerminalFind(() => search as unknown as SearchAddon));
    act(() => find.current.onFind(text, backwards));
    expect(search[called]).toHaveBeenCalledTimes(1);
    const others = (["findNext", "findPrevious", "clearDecorations"] as const).filter((name) => name !== called);
    for (const name of others) expect(search[name]).not.toHaveBeenCalled();
  });

  it("does nothing while the terminal has no search", () => {
    const find = mount(() => useTerminalFind(() => null));
    expect(() => act(() => find.current.onFind("err", false))).not.toThrow();
    expect(find.current.results).toBeNull();
  });
});

describe("the terminal menu's entries", () => {
  beforeEach(() => useAppStore.getState().logout());
  afterEach(() => void delete window.__K5_BRIDGE__);
  const lastLog = () => useAppStore.getState().logs.at(-1)?.message;
  const actions = (onPaste: (text: string) => void = () => {}) =>
    terminalMenuActions({ selection: "ls", url: null, logPath: "/logs/s1.log", sessionId: "s1", onPaste });

  it("copies the selection and the log's path, and says so", async () => {
    const calls = scriptCore({ "shell:clipboard.write_text": null });
    await actions().copy();
    expect(lastLog()).toBe("Copied to clipboard");
    await actions().copyLogPath();
    expect(lastLog()).toBe("Copied the log's path: /logs/s1.log");
    expect(calls.map(([, args]) => args.text)).toEqual(["ls", "/logs/s1.log"]);
  });

  it("pastes the clipboard through the paste questions, and nothing when it is empty", async () => {
    const pasted: string[] = [];
    scriptCore({ "shell:clipboard.read_text": "uptime" });
    await actions((text) => pasted.push(text)).paste();
    scriptCore({ "shell:clipboard.read_text": "" });
    await actions((text) => pasted.push(text)).paste();
    expect(pasted).toEqual(["uptime"]);
  });

  it("words a log the core cannot open in a toast", async () => {
    scriptCore({ open_session_log: new Refusal("No log for this session") });
    await actions().openLog();
    expect(useAppStore.getState().toasts.at(-1)?.message).toBe(
      "Failed to open the session log: No log for this session",
    );
  });
});
