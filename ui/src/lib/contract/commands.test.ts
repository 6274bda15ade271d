import { describe, expect, it } from "vitest";
import header from "../../../../src/core/command_names.hpp?raw";
import { COMMAND_NAMES } from "./commands";

// The core's ordered table, read from its header: the quoted names inside the array's braces.
function coreNames(text: string): string[] {
  const body = text.slice(text.indexOf("kCommandNames"));
  const list = body.slice(body.indexOf("{") + 1, body.indexOf("};"));
  return [...list.matchAll(/"([a-z0-9_]+)"/g)].map((match) => match[1]);
}

describe("page contract", () => {
  it("names exactly the core's commands", () => {
    const core = coreNames(header);
    expect(core).toHaveLength(Number(/std::string_view,\s*(\d+)>/.exec(header)?.[1]));
    expect(new Set(core).size).toBe(core.length);
    expect([...COMMAND_NAMES].sort()).toEqual([...core].sort());
  });
});

// Screens and the store reach the core through the domain modules only.
const sources = import.meta.glob(
  ["/src/**/*.{ts,tsx}", "!/src/lib/api/**", "!/src/lib/contract/**", "!/src/**/*.test.*"],
  {
    query: "?raw",
    import: "default",
    eager: true,
  },
) as Record<string, string>;

describe("command names outside the domain modules", () => {
  it.each(Object.keys(sources))("%s names no command", (file) => {
    const quoted = COMMAND_NAMES.filter((name) => new RegExp(`["'\`]${name}["'\`]`).test(sources[file]));
    expect(quoted).toEqual([]);
  });
});
