import { describe, expect, it } from "vitest";
import { normalColor, parseSchemeFile, SchemeFileError } from "./schemeImport";
import { schemeFor, withImported, withoutImported, type TerminalScheme } from "./terminalSchemes";

const files = import.meta.glob<string>("./schemeFixtures/*", { query: "?raw", import: "default", eager: true });
const fixture = (name: string) => files[`./schemeFixtures/${name}`];

const SIXTEEN =
  "#000000 #800000 #008000 #808000 #000080 #800080 #008080 #c0c0c0 #808080 #ff0000 #00ff00 #ffff00 #0000ff #ff00ff #00ffff #ffffff";
// base16 draws the bright colours with the normal ones (but black and white).
const BASE16 =
  "#101010 #ff0000 #00ff00 #ffff00 #0000ff #ff00ff #00ffff #c0c0c0 #808080 #ff0000 #00ff00 #ffff00 #0000ff #ff00ff #00ffff #ffffff";
const scheme = (name: string, cursor: string, colors = SIXTEEN, extra = {}): TerminalScheme => ({
  name,
  foreground: "#c0c0c0",
  background: "#101010",
  cursor,
  colors: colors.split(" "),
  ...extra,
});

describe("scheme files", () => {
  it.each([
    ["Sample.itermcolors", [scheme("Sample", "#ff8000")]],
    ["sample-wt.json", [scheme("Sample WT", "#ff8000", SIXTEEN, { selection: "#333333" })]],
    [
      "settings.json",
      [
        scheme("Sample WT", "#ff8000", SIXTEEN, { selection: "#333333" }),
        scheme("Second", "#ff8000", SIXTEEN, { selection: "#333333" }),
      ],
    ],
    ["sample.yaml", [scheme("Sample Sixteen", "#c0c0c0", BASE16)]],
    ["sample-nested.yaml", [scheme("Sample Nested", "#c0c0c0", BASE16)]],
    ["sample.Xresources", [scheme("sample", "#ff8000")]],
  ])("%s gives its sixteen colours, foreground, background and cursor", (file, expected) => {
    expect(parseSchemeFile(`/home/me/${file}`, fixture(file))).toEqual(expected);
  });

  it.each([
    ["NoAnsi5.itermcolors", null, 'The iTerm2 scheme has no "Ansi 5 Color"'],
    ["broken.itermcolors", "<plist><dict><key>Ansi 0 Color</key>", "The iTerm2 scheme is not a readable property list"],
    ["bad-colour.json", null, 'The Windows Terminal colour "red" is not a colour: crimson'],
    ["cut.json", '{"name": "x", "black": ', "The Windows Terminal scheme is not valid JSON: "],
    ["empty.json", "[]", "The Windows Terminal file holds no colour scheme"],
    ["partial.json", '{"name": "x", "black": "#000000"}', 'The Windows Terminal scheme has no "red" colour'],
    ["no-base0d.yaml", null, "The base16 scheme has no base0D"],
    ["no-color12.Xresources", null, "The Xresources file has no color12"],
    ["notes.txt", null, "Not a colour scheme file: expected an iTerm2 .itermcolors file"],
    ["huge.json", " ".repeat(1024 * 1024 + 1), "The scheme file is larger than 1 MiB"],
  ])("%s is refused with a clear error", (file, text, message) => {
    const parse = () => parseSchemeFile(file, text ?? fixture(file));
    expect(parse).toThrow(SchemeFileError);
    expect(parse).toThrow(message);
  });

  it.each([
    ["#ABCDEF", "#abcdef"],
    ["abcdef", "#abcdef"],
    ["#abc", "#aabbcc"],
    ["rgb:ff/8/0000", "#ff8800"],
    ["rgb:ffff/0/80", "#ff0080"],
    ["red", null],
    ["#abcd", null],
  ])("the colour %s reads as %s", (text, expected) => expect(normalColor(text)).toBe(expected));
});

describe("choosing a scheme", () => {
  const mine = scheme("Mine", "#ff8000");
  const saved = { default: "Nord", imported: [mine, { name: "broken", colors: [] }] };

  it.each([
    ["the server's own", "Mine", ["Dracula"], "Mine"],
    ["the nearest folder's", null, [null, "Dracula", "Mine"], "Dracula"],
    ["an unknown name is passed over", "Gone", ["Also gone"], "Nord"],
    ["the default", null, [], "Nord"],
  ])("%s", (_, own, folders, expected) => expect(schemeFor(saved, own, folders)?.name).toBe(expected));

  it("draws with the app's theme when nothing names a known scheme", () => {
    expect(schemeFor({}, "broken", [])).toBeNull();
    expect(schemeFor("not settings", null, [])).toBeNull();
  });

  it("imports over a scheme of the same name, keeps the built-in ones, and removes one with its default", () => {
    const once = withImported(saved, { ...mine, background: "#000000" });
    expect(once.name).toBe("Mine");
    expect(once.settings.imported?.map((s) => [s.name, s.background])).toEqual([["Mine", "#000000"]]);
    const clash = withImported(once.settings, { ...mine, name: "Dracula" });
    expect(clash.name).toBe("Dracula (imported)");
    const gone = withoutImported({ ...clash.settings, default: "Mine" }, "Mine");
    expect(gone.imported?.map((s) => s.name)).toEqual(["Dracula (imported)"]);
    expect(gone.default).toBeNull();
  });
});
