import { afterEach, describe, expect, it } from "vitest";
import { markupToText, plainText } from "./noteText";

declare global {
  interface Window {
    __hostile?: number;
  }
}

afterEach(() => {
  delete window.__hostile;
});

describe("markup to text", () => {
  it.each([
    ["paragraphs and a line break", "<p>a</p><p>b<br>c</p>", "a\nb\nc"],
    [
      "headings, list items and rows",
      "<h1>T</h1><ul><li>x</li><li>y</li></ul><table><tr><td>1</td></tr></table>",
      "T\nx\ny\n1",
    ],
    ["self-closing breaks and runs of empty blocks", "a<br/><br/><br/><div></div><div>b</div>", "a\n\nb"],
    ["entities", "<p>&lt;b&gt; &amp; more</p>", "<b> & more"],
    ["plain text stays as it is, blanks and all", "  a < b and c > d  ", "  a < b and c > d  "],
    ["a comparison is not a tag", "x<3 y>2", "x<3 y>2"],
  ])("%s", (_case, content, text) => {
    expect(markupToText(content)).toBe(text);
  });

  it.each([
    ['<img src="x" onerror="window.__hostile = 1">', ""],
    ["<script>window.__hostile = 1</script>safe", "safe"],
    ['<svg><svg onload="window.__hostile = 1"></svg></svg>ok', "ok"],
    ['<iframe srcdoc="<script>parent.__hostile = 1</script>"></iframe>x', "x"],
  ])("hostile markup %s is only read, never run", async (content, text) => {
    expect(markupToText(content)).toBe(text);
    expect(plainText(content)).toBe(text);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(window.__hostile).toBeUndefined();
    expect(document.querySelector("img, script, svg, iframe")).toBeNull();
  });
});

// Markup reaches the page only as text: nothing assigns markup to an element.
const sources = import.meta.glob(["/src/**/*.{ts,tsx}", "!/src/**/*.test.*"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

describe("no markup sinks", () => {
  it.each(Object.keys(sources))("%s", (file) => {
    expect(sources[file]).not.toMatch(
      /dangerouslySetInnerHTML|\.innerHTML\b|\.outerHTML\b|insertAdjacentHTML|document\.write/,
    );
  });
});
