import { afterEach, describe, expect, it } from "vitest";
import type { OsFacts } from "./bridge";
import { textScale } from "./platform";

const facts: OsFacts = {
  eol: "\n",
  type: "linux",
  platform: "linux",
  family: "unix",
  version: "6.1",
  arch: "x86_64",
  exeExtension: "",
};

describe("the desktop's text scale", () => {
  afterEach(() => {
    delete window.__K5_OS__;
  });

  it("is 1 in a plain browser", () => {
    expect(textScale()).toBe(1);
  });

  it.each([
    [1.25, 1.25],
    [1.5, 1.5],
    [undefined, 1],
    [0, 1],
    [-2, 1],
    [Number.NaN, 1],
    ["1.5", 1],
    [0.2, 0.5],
    [10, 3],
  ])("host says %s: %s", (given, scale) => {
    window.__K5_OS__ = { ...facts, textScale: given as number };
    expect(textScale()).toBe(scale);
  });
});
