import { describe, expect, it } from "vitest";
import { lostConnectionText, reconnectLabel, sessionEndText, type ReconnectState } from "./sessionEnd";
import { searchCountText } from "./TerminalSearchBar";
import { reconnectFailure, selectionUrl } from "./terminalLinks";
import { createInputQueue } from "./terminalOutput";
import { createTerminalSession, type SessionLink, type TerminalSession } from "./terminalSession";
import type { WriteScheduler } from "./writeScheduler";

describe("a shell that ended itself", () => {
  it.each([
    [0, "The remote shell exited with status 0. The terminal is no longer active."],
    [130, "The remote shell exited with status 130. The terminal is no longer active."],
    [null, "The remote shell was ended by a signal. The terminal is no longer active."],
  ])("status %j", (status, text) => expect(sessionEndText({ exit_status: status })).toBe(text));

  it("a console's end gives its reason", () =>
    expect(sessionEndText({ exit_status: null, reason: "The telnet server sw:23 closed the connection." })).toBe(
      "The telnet server sw:23 closed the connection. The terminal is no longer active.",
    ));
});

describe("a lost connection's panel", () => {
  const idle: ReconnectState = {
    reconnecting: false,
    trying: false,
    counting: false,
    autoReconnectOn: false,
    stopped: null,
  };
  const again = "The SSH session has been disconnected. Connecting again…";
  const byItself = "The SSH session has been disconnected. It connects again by itself.";
  const over = "The SSH session has been disconnected. The terminal is no longer active.";
  it.each<[string, Partial<ReconnectState>, string, string]>([
    ["a click's reconnect under way", { reconnecting: true }, again, "Reconnecting..."],
    ["an automatic try under way", { trying: true, autoReconnectOn: true }, again, "Reconnect"],
    ["counting down to the next try", { counting: true, autoReconnectOn: true }, byItself, "Reconnect now"],
    ["between tries", { autoReconnectOn: true }, byItself, "Reconnect"],
    ["tries stopped", { autoReconnectOn: true, stopped: "Authentication failed" }, over, "Reconnect"],
    ["reconnecting by itself is off", {}, over, "Reconnect"],
  ])("%s", (_, state, text, label) => {
    expect(lostConnectionText({ ...idle, ...state })).toBe(text);
    expect(reconnectLabel({ ...idle, ...state })).toBe(label);
  });
  it("names a telnet session as such", () => {
    expect(lostConnectionText({ ...idle, autoReconnectOn: true, session: "telnet" })).toBe(
      "The telnet session has been disconnected. It connects again by itself.",
    );
  });
});

describe("the search's count", () => {
  it.each([
    [0, 0, "No results"],
    [0, 1, "1 of 1"],
    [4, 7, "5 of 7"],
    [-1, 1000, "1000+ results"],
  ])("match %i of %i reads %s", (resultIndex, resultCount, text) =>
    expect(searchCountText({ resultIndex, resultCount })).toBe(text),
  );
});

describe("terminal addresses", () => {
  it.each([
    ["https://example.org/a?b=1", "https://example.org/a?b=1"],
    ["  http://example.org  ", "http://example.org"],
    ["www.example.org", "https://www.example.org"],
    ["ftp://example.org", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["https://exa mple.org", null],
    ["https://", null],
  ])("%j opens %j", (selection, url) => expect(selectionUrl(selection)).toBe(url));

  it.each([
    ["Authentication failed", "Reconnection failed: Authentication error"],
    ["Connection timeout after 10s", "Reconnection failed: Connection timeout"],
    ["connect: Connection refused", "Reconnection failed: Connection refused"],
    ["Host unreachable", "Reconnection failed: Host unreachable"],
  ])("reconnect failure %j", (error, line) => expect(reconnectFailure(error)).toBe(line));
});

describe("terminal input", () => {
  it("sends one call at a time, in order, joining what was typed meanwhile", async () => {
    const calls: string[] = [];
    let release: () => void = () => {};
    const send = createInputQueue((data) => {
      calls.push(data);
      return new Promise<void>((resolve) => (release = resolve));
    });
    send("s");
    send("t");
    send("ty");
    expect(calls).toEqual(["s"]);
    release();
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(["s", "tty"]);
    release();
    await new Promise((r) => setTimeout(r, 0));
    send("\n");
    expect(calls).toEqual(["s", "tty", "\n"]);
  });

  it("goes on after a failed call", async () => {
    const calls: string[] = [];
    const send = createInputQueue(async (data) => {
      calls.push(data);
      if (data === "a") throw "Not found";
    });
    send("a");
    send("b");
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(["a", "b"]);
  });
});

describe("terminal session add-on", () => {
  const fakeTerminal = (cols: number, rows: number) => {
    const typed: ((data: string) => void)[] = [];
    const state = { resets: 0 };
    return {
      cols,
      rows,
      typed,
      state,
      reset: () => state.resets++,
      write: () => {},
      onData: (handler: (data: string) => void) => {
        typed.push(handler);
        return { dispose: () => typed.splice(typed.indexOf(handler), 1) };
      },
    };
  };
  const fakeLink = () => {
    const log: string[] = [];
    const link: SessionLink = {
      send: async (data) => log.push(`send ${data}`),
      resize: async (cols, rows) => log.push(`resize ${cols}x${rows}`),
      visible: async (visible) => log.push(visible ? "shown" : "hidden"),
      attach: (_term, writer) => {
        log.push("attach");
        void writer.push("hello");
        return [() => log.push("detach")];
      },
    };
    return { log, link };
  };
  const activate = (session: TerminalSession, term: ReturnType<typeof fakeTerminal>) =>
    session.activate(term as unknown as Parameters<TerminalSession["activate"]>[0]);

  it("sends typed and sent text in order, the size when there is one, and lets go of everything on dispose", async () => {
    const { log, link } = fakeLink();
    const term = fakeTerminal(80, 24);
    const session = createTerminalSession("s1", link);
    activate(session, term);
    term.typed[0]("l");
    session.input("s");
    await new Promise((r) => setTimeout(r, 0));
    session.sendSize();
    session.dispose();
    session.input("late");
    session.sendSize();
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(["attach", "send l", "send s", "resize 80x24", "detach"]);
    expect(term.typed).toEqual([]);
  });

  it("makes the session's answer urgent whenever it is sent something, typed or not", async () => {
    const { log, link } = fakeLink();
    const term = fakeTerminal(80, 24);
    const scheduler: WriteScheduler = {
      lane: () => ({ push: async () => {}, inputSent: () => log.push("urgent"), parsed: 0, dispose: () => {} }),
    };
    const session = createTerminalSession("s1", link, {}, scheduler);
    activate(session, term);
    term.typed[0]("l");
    await new Promise((r) => setTimeout(r, 0));
    session.input("s");
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(["attach", "urgent", "send l", "urgent", "send s"]);
  });

  it("sends no size before the terminal has one", () => {
    const { log, link } = fakeLink();
    const session = createTerminalSession("s1", link);
    activate(session, fakeTerminal(0, 0));
    session.sendSize();
    expect(log).toEqual(["attach"]);
  });

  it("tells the session once when the terminal is hidden or shown, and lets its buffer go while hidden", async () => {
    const { log, link } = fakeLink();
    const term = fakeTerminal(80, 24);
    const session = createTerminalSession("s1", link);
    activate(session, term);
    session.setVisible(true);
    session.setVisible(false);
    session.setVisible(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(term.state.resets).toBe(1);
    // Shown again before the core answered the hide: the replay that comes is not wiped.
    session.setVisible(false);
    session.setVisible(true);
    session.setVisible(false);
    session.setVisible(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(term.state.resets).toBe(1);
    expect(log).toEqual(["attach", "hidden", "shown", "hidden", "shown"]);
  });
});
