import { describe, expect, it } from "vitest";
import { accentVariables } from "./accent";
import { formatBytes, formatRate } from "./format";
import { DEFAULT_PREFERENCES, mergePreferences } from "./preferences";
import { PASSWORD_RULES, passwordStrength } from "./passwordStrength";
import { confirmationPhrase, lastUsedText, phraseMatches, sortProfiles } from "./profiles";
import { parseSpeed } from "./speed";
import { clampZoom, zoomInFrom, zoomOutFrom, zoomPercent } from "./zoom";

describe("zoom steps", () => {
  it.each([
    // from, zoom in, zoom out
    [1, 1.1, 0.9],
    [1.1, 1.25, 1],
    [0.5, 0.67, 0.5],
    [3, 3, 2.5],
    [1.05, 1.25, 1],
    [0.4, 0.67, 0.5],
    [5, 3, 2.5],
  ])("from %s: in %s, out %s", (from, zoomedIn, zoomedOut) => {
    expect(zoomInFrom(from)).toBe(zoomedIn);
    expect(zoomOutFrom(from)).toBe(zoomedOut);
  });

  it("clamps set values and rounds the percentage", () => {
    expect([clampZoom(0.1), clampZoom(1.3), clampZoom(9)]).toEqual([0.5, 1.3, 3]);
    expect([zoomPercent(0.67), zoomPercent(1.1), zoomPercent(1.006)]).toEqual([67, 110, 101]);
  });
});

describe("speed text", () => {
  it.each([
    ["512 B/s", 512],
    ["3.5 kb/s", 3584],
    ["1.5MB/s", 1.5 * 1024 ** 2],
    ["at 2 GB/s now", 2 * 1024 ** 3],
    ["1 tb/s", 1024 ** 4],
    ["fast", 0],
    ["12 MB", 0],
    ["", 0],
    [undefined, 0],
  ])("%j gives %d bytes per second", (text, bytes) => {
    expect(parseSpeed(text)).toBe(bytes);
  });
});

describe("password strength", () => {
  it.each([
    ["abc", 1, "Weak"],
    ["abcdefgh", 2, "Weak"],
    ["abcDEF123", 4, "Fair"],
    ["abcDEF123!", 5, "Good"],
    ["abcDEF123!@#", 6, "Strong"],
    ["", 0, "Weak"],
    ["ABCDEFGHIJKL", 3, "Fair"],
  ])("%j scores %d, %s", (password, score, label) => {
    expect(passwordStrength(password)).toMatchObject({ score, label });
  });
});

describe("master password rules", () => {
  // Which of length, uppercase, lowercase and number each password meets, as the core judges them.
  it.each([
    ["", [false, false, false, false]],
    ["abcdefgh", [true, false, true, false]],
    ["Passw0rd", [true, true, true, true]],
    ["ÉCOLE-été-٣", [true, true, true, true]],
    ["😀😀😀😀😀😀😀A", [true, true, false, false]],
    ["1234567", [false, false, false, true]],
  ])("%j", (password, met) => {
    expect(PASSWORD_RULES.map((rule) => rule.test(password))).toEqual(met);
  });
});

describe("accent variables", () => {
  it.each([
    ["teal", "light", "#0d9488", "#0f766e", "13, 148, 136", "rgba(13, 148, 136, 0.1)", "rgba(13, 148, 136, 0.3)"],
    ["teal", "dark", "#14b8a6", "#2dd4bf", "20, 184, 166", "rgba(20, 184, 166, 0.15)", "rgba(20, 184, 166, 0.25)"],
    ["purple", "dark", "#8b5cf6", "#a78bfa", "139, 92, 246", "rgba(139, 92, 246, 0.15)", "rgba(139, 92, 246, 0.25)"],
    [
      "no-such-colour",
      "light",
      "#7c3aed",
      "#6d28d9",
      "124, 58, 237",
      "rgba(124, 58, 237, 0.1)",
      "rgba(124, 58, 237, 0.3)",
    ],
  ] as const)("%s in the %s theme", (key, theme, main, hover, rgb, light, glow) => {
    expect(accentVariables(key, theme)).toEqual({
      "--color-accent": main,
      "--color-accent-hover": hover,
      "--color-accent-rgb": rgb,
      "--color-accent-light": light,
      "--color-accent-dark": `rgba(${rgb}, 0.9)`,
      "--color-accent-glow": glow,
    });
  });
});

describe("preferences merging", () => {
  it("lays stored fields over the defaults one by one and carries unknown ones along", () => {
    expect(mergePreferences('{"accentColor":"teal"}')).toEqual({ ...DEFAULT_PREFERENCES, accentColor: "teal" });
    expect(mergePreferences('{"zoomLevel":1.25,"futureField":[1]}')).toEqual({
      ...DEFAULT_PREFERENCES,
      zoomLevel: 1.25,
      futureField: [1],
    });
  });

  it.each([null, "", "{not json", "[1,2]", "null", '"text"', "42"])("%j gives the defaults", (stored) => {
    expect(mergePreferences(stored)).toEqual(DEFAULT_PREFERENCES);
  });
});

describe("profile confirmation phrase", () => {
  const phrase = confirmationPhrase("remove", "Work Laptop");
  it.each([
    ["yes i like to remove Work Laptop", true],
    ["YES I LIKE TO REMOVE WORK LAPTOP", true],
    ["yes i like to remove Work Laptop ", false],
    [" yes i like to remove Work Laptop", false],
    ["yes i like to remove Work", false],
    ["", false],
  ])("%j matches: %s", (typed, matches) => {
    expect(phraseMatches(typed, phrase)).toBe(matches);
  });
});

describe("profile lists", () => {
  it("sorts by last use, newest first, and calls the first one recent", () => {
    const profiles = [
      { id: "a", displayName: "A", lastUsedAt: "2024-01-02T10:00:00Z" },
      { id: "b", displayName: "B", lastUsedAt: "2025-03-01T08:00:00+02:00" },
      { id: "c", displayName: "C", lastUsedAt: "not a date" },
      { id: "d", displayName: "D", lastUsedAt: "2024-01-02T10:00:01Z" },
    ];
    const sorted = sortProfiles(profiles);
    expect(sorted.map((p) => p.id)).toEqual(["b", "d", "a", "c"]);
    expect(lastUsedText(sorted[0], 0)).toBe("Last used: Recently");
    expect(lastUsedText(sorted[2], 2)).toBe(`Last used: ${new Date("2024-01-02T10:00:00Z").toLocaleDateString()}`);
  });
});

describe("byte formats", () => {
  it.each([
    [0, "0 B", "0 B/s"],
    [512, "512.00 B", "512.00 B/s"],
    [1536, "1.50 KB", "1.50 KB/s"],
    [5 * 1024 ** 4, "5120.00 GB", "5120.00 GB/s"],
  ])("%d bytes", (bytes, size, rate) => {
    expect(formatBytes(bytes)).toBe(size);
    expect(formatRate(bytes)).toBe(rate);
  });
});
