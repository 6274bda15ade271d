import { describe, expect, it } from "vitest";
import { countdownText, endsAutoReconnect, reconnectPause } from "./autoReconnect";

describe("automatic reconnect", () => {
  it.each([
    [0, 1000],
    [1, 2000],
    [2, 4000],
    [5, 32_000],
    [6, 60_000],
    [40, 60_000],
  ])("try %i waits %i ms", (attempt, pause) => {
    expect(reconnectPause(attempt)).toBe(pause);
  });

  it.each([
    ["SSH error: Authentication failed: Permission denied (password)", true],
    ["SSH error: Key passphrase required for server s1: /k", true],
    ["SSH error: Failed to connect: the host key was declined", true],
    ["Authentication error: Profile is locked", true],
    ["SSH error: Failed to connect: Connection refused (os error 111)", false],
    ["SSH error: Failed to connect: the TCP connect timed out after 15 s", false],
    ["SSH error: Failed to connect: Network is unreachable", false],
  ])("%j ends the tries: %s", (error, ends) => {
    expect(endsAutoReconnect(error)).toBe(ends);
  });

  it("counts down with the try it will be", () => {
    expect(countdownText(1, 0)).toBe("Reconnecting in 1 s");
    expect(countdownText(4, 2)).toBe("Reconnecting in 4 s (attempt 3)");
  });
});
