import { describe, expect, it } from "vitest";
import type { PortForwardType } from "../../../lib/contract/records";
import {
  DEFAULT_FORWARD,
  DEFAULT_PASSWORD_OPTIONS,
  forwardFormError,
  formatTransferred,
  forwardSummary,
  hasCharacterType,
  passphraseStrength,
  passwordStrengthColor,
  passwordStrengthPercent,
  pushHistory,
  statusColor,
  strengthLabel,
  wholeNumber,
} from "./rules";

describe("passphrase strength by length", () => {
  it.each([
    ["", "None", 0, "warning"],
    ["a", "Weak", 25, "warning"],
    ["1234567", "Weak", 25, "warning"],
    ["12345678", "Fair", 50, "info"],
    ["12345678901", "Fair", 50, "info"],
    ["123456789012", "Good", 75, "success"],
    ["1234567890123456", "Strong", 100, "success"],
    ["ääääääää", "Fair", 50, "info"],
  ])("%j reads %s", (text, label, percent, color) => {
    expect(passphraseStrength(text)).toEqual({ label, percent, color });
  });
});

describe("password strength", () => {
  it.each([
    ["weak", 20, "Weak", "error"],
    ["fair", 40, "Fair", "warning"],
    ["good", 60, "Good", "info"],
    ["strong", 80, "Strong", "success"],
    ["very-strong", 100, "Very Strong", "success"],
    ["unheard", 0, "Unheard", "error"],
  ])("%s is %i %% and reads %s", (strength, percent, label, color) => {
    expect(passwordStrengthPercent(strength)).toBe(percent);
    expect(strengthLabel(strength)).toBe(label);
    expect(passwordStrengthColor(percent)).toBe(color);
  });
});

describe("password options", () => {
  it("defaults send all thirteen keys", () => {
    expect(Object.keys(DEFAULT_PASSWORD_OPTIONS).sort()).toEqual([
      "allCharacters",
      "easyToRead",
      "easyToSay",
      "excludeChars",
      "length",
      "lowercase",
      "minLowercase",
      "minNumbers",
      "minSymbols",
      "minUppercase",
      "numbers",
      "symbols",
      "uppercase",
    ]);
    expect(DEFAULT_PASSWORD_OPTIONS.length).toBe(20);
  });

  it.each([
    [{}, true],
    [{ uppercase: false, lowercase: false, numbers: false }, true],
    [{ uppercase: false, lowercase: false, numbers: false, symbols: false }, false],
    [{ uppercase: false, lowercase: false, numbers: false, symbols: false, allCharacters: true }, false],
  ])("%j has a character type: %s", (change, expected) => {
    expect(hasCharacterType({ ...DEFAULT_PASSWORD_OPTIONS, ...change })).toBe(expected);
  });

  it.each([
    ["3", 3],
    ["", 0],
    ["x", 0],
    ["12abc", 12],
    ["-2", -2],
  ])("number field %j reads %i", (text, n) => {
    expect(wholeNumber(text)).toBe(n);
  });

  it("history keeps the five newest, newest first", () => {
    let history: string[] = [];
    for (const p of ["a", "b", "c", "d", "e", "f"]) history = pushHistory(history, p);
    expect(history).toEqual(["f", "e", "d", "c", "b"]);
  });
});

describe("port forward form", () => {
  const form = { ...DEFAULT_FORWARD, name: "db" };
  it.each([
    [{ name: "  " }, "Please enter a profile name"],
    [{ localPort: 0 }, "Local port must be between 1 and 65535"],
    [{ localPort: 70000 }, "Local port must be between 1 and 65535"],
    [{ localPort: 0, remotePort: 0 }, "Local port must be between 1 and 65535"],
    [{ remotePort: 0 }, "Remote port must be between 1 and 65535"],
    [{ remotePort: 65536 }, "Remote port must be between 1 and 65535"],
    [{ remoteHost: " " }, "Please enter a remote host"],
    [{ type: "dynamic", remotePort: 0, remoteHost: "" }, ""],
    [{ type: "remote-to-local", remotePort: 0 }, "Remote port must be between 1 and 65535"],
    [{}, ""],
  ] as const)("%j gives %j", (change, text) => {
    expect(forwardFormError({ ...form, ...change })).toBe(text);
  });
});

describe("transferred bytes and colours", () => {
  it.each([
    [0, "0 B"],
    [512, "512.0 B"],
    [1536, "1.5 KB"],
    [5 * 1024 ** 2, "5.0 MB"],
    [3 * 1024 ** 4, "3072.0 GB"],
  ])("%i bytes read %s", (bytes, text) => expect(formatTransferred(bytes)).toBe(text));

  it("colours follow the theme", () => {
    expect(statusColor("dark", "success")).toBe("#0dbc79");
    expect(statusColor("light", "error")).toBe("#dc2626");
  });
});

describe("a forward as its list shows it", () => {
  it.each<[PortForwardType, string]>([
    ["dynamic", "SOCKS on 127.0.0.1:47363"],
    ["local-to-remote", "Local: 47363 → Remote: localhost:3000"],
    ["remote-to-local", "Local: 47363 → Remote: localhost:3000"],
  ])("%s", (type, text) => {
    expect(forwardSummary({ type, localPort: 47363, remoteHost: "localhost", remotePort: 3000 })).toBe(text);
  });
});
