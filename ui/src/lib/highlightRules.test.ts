import { describe, expect, it } from "vitest";
import {
  compileRules,
  DEFAULT_HIGHLIGHTS,
  highlightLine,
  MAX_MATCHED_CHARS,
  patternProblem,
  rulesFor,
  scopeRules,
  settingsProblem,
  withScopeRules,
  type HighlightRule,
} from "./highlightRules";

const rule = (pattern: string, regex = true, color = "#ff0000"): HighlightRule => ({
  pattern,
  regex,
  color,
  bold: false,
});
const shown = (text: string, rules: HighlightRule[]) =>
  highlightLine(text, compileRules(rules)).map((r) => `${text.slice(r.start, r.end)}:${r.color}`);

describe("the default highlights", () => {
  it.each([
    ["Error: disk full", ["Error:#f14c4c"]],
    ["ssh: connect to host 10.0.0.1 port 22: Connection refused", ["10.0.0.1:#29b8db", "refused:#f14c4c"]],
    ["WARNING: deprecated option", ["WARNING:#e5e510", "deprecated:#e5e510"]],
    ["inet6 fe80::1ff:fe23:4567:890a/64", ["fe80::1ff:fe23:4567:890a:#29b8db"]],
    ["999.1.1.1 is no address; terrors are no errors", ["errors:#f14c4c"]],
    ["all good", []],
  ])("%j shows %j", (text, ranges) => expect(shown(text, DEFAULT_HIGHLIGHTS)).toEqual(ranges));
});

describe("rules", () => {
  it("match a plain text whatever its case, and its special characters as they are", () =>
    expect(shown("a.b A.B axb", [rule("a.b", false)])).toEqual(["a.b:#ff0000", "A.B:#ff0000"]));

  it("let an earlier rule win where two overlap", () =>
    expect(shown("timeout", [rule("time", true, "#111111"), rule("timeout", true, "#222222")])).toEqual([
      "time:#111111",
    ]));

  it.each([
    ["(a+)+$", "repetition inside a repetition"],
    ["(a|aa)*b", "repetition inside a repetition"],
    ["^(\\w+\\s?)*$", "repetition inside a repetition"],
    ["((ab)*)+", "repetition inside a repetition"],
    ["(x+){2,}", "repetition inside a repetition"],
    ["(a)\\1", "Back-references"],
    ["(", "Not a regular expression"],
    ["", "empty"],
  ])("refuse the hostile or broken pattern %j", (pattern, problem) =>
    expect(patternProblem(rule(pattern))).toContain(problem),
  );

  it.each(["(?:ab)+", "(a|b)c+", "\\(x+\\)+", "[(a+)]+", "(?:(?:\\d{1,3})\\.){3}\\d{1,3}", "(?<n>a)b*"])(
    "accept the safe pattern %j",
    (pattern) => expect(patternProblem(rule(pattern))).toBeNull(),
  );

  it("leave a refused rule out and look at a long line only so far", () => {
    expect(compileRules([rule("(a+)+$"), rule("b")])).toHaveLength(1);
    const line = "x".repeat(MAX_MATCHED_CHARS) + "error";
    expect(shown(line, DEFAULT_HIGHLIGHTS)).toEqual([]);
  });
});

describe("the rules of a server", () => {
  const settings = {
    defaults: [rule("d")],
    folders: { top: [rule("t")], sub: [rule("s")] },
    servers: { a: [rule("a")] },
  };
  it.each([
    ["a", ["sub", "top"], "a"],
    ["b", ["sub", "top"], "s"],
    ["b", ["other", "top"], "t"],
    ["b", [], "d"],
  ])("server %s in %j uses %s", (server, chain, pattern) =>
    expect(rulesFor(settings, server, chain)[0].pattern).toBe(pattern),
  );
  it("without saved defaults uses the built-in ones", () => expect(rulesFor({}, null, [])).toBe(DEFAULT_HIGHLIGHTS));
  it.each([null, "rules", { defaults: "x" }, { servers: { a: [{ pattern: 1 }] } }])(
    "reads the damaged setting %j as rules it can use",
    (saved) => expect(rulesFor(saved, "a", []).every((r) => typeof r.pattern === "string")).toBe(true),
  );
});

describe("editing the rules of a scope", () => {
  const mine = [rule("deploy", false)];
  const saved = { servers: { s1: mine, s2: [rule("x")] }, folders: { f1: [rule("(a+)+")] } };

  it.each([
    [{ kind: "defaults" } as const, DEFAULT_HIGHLIGHTS],
    [{ kind: "servers", id: "s1" } as const, mine],
    [{ kind: "folders", id: "f2" } as const, undefined],
  ])("%j holds its own list", (scope, expected) => expect(scopeRules(saved, scope)).toEqual(expected));

  it("replaces one list and leaves the others, and a removed list takes those above it again", () => {
    const next = withScopeRules(saved, { kind: "servers", id: "s1" }, [rule("other")]);
    expect(rulesFor(next, "s1", [])[0].pattern).toBe("other");
    expect(next.servers?.s2).toEqual(saved.servers.s2);
    const removed = withScopeRules(next, { kind: "servers", id: "s1" }, undefined);
    expect(removed.servers).not.toHaveProperty("s1");
    expect(rulesFor(removed, "s1", [])).toBe(DEFAULT_HIGHLIGHTS);
  });

  it("names the first rule that cannot run", () => {
    expect(settingsProblem(saved)).toBe(
      'Highlighting rule "(a+)+": A repetition inside a repetition (like (a+)+) could hang the terminal; rewrite it without nesting',
    );
    expect(settingsProblem({ defaults: [rule("", false)] })).toBe('Highlighting rule "": The pattern is empty');
    expect(settingsProblem({ servers: saved.servers })).toBeNull();
  });
});
