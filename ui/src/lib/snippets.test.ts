import { describe, expect, it } from "vitest";
import { missingPlaceholder, placeholders, searchPalette, snippetText } from "./snippets";

describe("snippets", () => {
  it.each([
    ["uptime", []],
    ["tail -n {{lines}} {{ file }} | grep {{lines}}", ["lines", "file"]],
    ["echo {{}} {{a b}} {{ok_1.x-y}}", ["ok_1.x-y"]],
  ])("placeholders of %j", (body, names) => {
    expect(placeholders(body)).toEqual(names);
  });

  it.each<[string, Record<string, string>, boolean, string]>([
    ["uptime", {}, false, "uptime"],
    ["uptime\n", {}, true, "uptime\r"],
    ["cd {{dir}}\r\nls\n", { dir: "/srv" }, false, "cd /srv\rls"],
    ["echo {{a}} {{b}}", { a: "1" }, true, "echo 1 {{b}}\r"],
    ["echo {{a}}", { a: "$HOME {{a}}" }, false, "echo $HOME {{a}}"],
  ])("%j with %j, at once %s", (body, values, runAtOnce, text) => {
    expect(snippetText(body, values, runAtOnce)).toBe(text);
  });
});

describe("palette search", () => {
  const entries = [
    { id: "1", group: "Snippet", title: "Restart nginx", detail: "systemctl restart nginx" },
    { id: "2", group: "Server", title: "web1", detail: "alice@web1.example.com" },
    { id: "3", group: "Action", title: "Split Pane Right" },
    { id: "4", group: "Server", title: "nginx-proxy" },
  ];

  it.each([
    ["", ["1", "2", "3", "4"]],
    ["nginx", ["4", "1"]],
    ["spr", ["3"]],
    ["example", ["2"]],
    ["zzz", []],
  ])("%j finds %j", (query, ids) => {
    expect(searchPalette(entries, query).map((e) => e.id)).toEqual(ids);
  });
});

describe("a placeholder left empty", () => {
  it.each<[string, Record<string, string>, string | null]>([
    // what, the values typed, the one asked for
    ["none typed", {}, "host"],
    ["the first only", { host: "web1" }, "port"],
    ["blank counts as empty", { host: "web1", port: "  " }, "port"],
    ["all given", { host: "web1", port: "22" }, null],
  ])("%s", (_what, values, missing) => {
    expect(missingPlaceholder(["host", "port"], values)).toBe(missing);
  });
});
