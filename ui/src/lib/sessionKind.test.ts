import { describe, expect, it } from "vitest";
import { sessionKindOf } from "./sessionKind";

describe("a tab's kind of session", () => {
  it.each([
    [{ type: "terminal" }, "ssh"],
    [{ type: "terminal", protocol: "telnet" }, "telnet"],
    [{ type: "terminal", protocol: "serial" }, "serial"],
    [{ type: "local-terminal" }, "local"],
    [{ type: "terminal", isLocal: true }, "local"],
  ])("%o is %s", (tab, kind) => expect(sessionKindOf(tab)).toBe(kind));
});
