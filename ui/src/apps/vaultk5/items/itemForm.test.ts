import { describe, expect, it } from "vitest";
import { inputOf, inputProblem, shownFields, type Form } from "./itemForm";

describe("item form", () => {
  it.each<[string, Form, Record<string, unknown>]>([
    ["a new record takes port 22 and password auth", { name: "web" }, { name: "web", port: 22, authType: "password" }],
    ["an emptied port is port 22", { name: "web", port: "" }, { name: "web", port: 22, authType: "password" }],
    [
      "the typed port and auth go as they are",
      { name: "web", port: 2222, authType: "both", privateKey: "k" },
      { name: "web", port: 2222, authType: "both", privateKey: "k" },
    ],
  ])("ssh: %s", (_case, form, input) => {
    expect(inputOf("ssh", form, "p1")).toEqual({ projectId: "p1", ...input });
  });

  it("sends back what the form does not show and drops what the kind does not take", () => {
    const loaded = { id: "c1", name: "deploy", command: "make", shellType: "bash", riskLevel: "high", tags: ["ci"] };
    expect(inputOf("commands", loaded, "p1")).toEqual({
      projectId: "p1",
      name: "deploy",
      command: "make",
      shellType: "bash",
      riskLevel: "high",
      tags: ["ci"],
    });
  });

  it.each<[unknown, string | null]>([
    [22, null],
    [65535, null],
    [0, "Port must be a whole number from 1 to 65535"],
    [65536, "Port must be a whole number from 1 to 65535"],
    [22.5, "Port must be a whole number from 1 to 65535"],
    [Number.NaN, "Port must be a whole number from 1 to 65535"],
  ])("ssh port %s", (port, problem) => {
    expect(inputProblem("ssh", { port })).toBe(problem);
  });

  it("checks no port on other kinds", () => {
    expect(inputProblem("credentials", { port: 0 })).toBeNull();
  });

  it.each<[string | undefined, string[]]>([
    [undefined, ["password"]],
    ["privatekey", ["privateKey"]],
    ["both", ["password", "privateKey"]],
  ])("ssh auth %s shows its secrets", (authType, secrets) => {
    const keys = shownFields("ssh", { authType }).map((spec) => spec.key);
    expect(keys.filter((key) => key === "password" || key === "privateKey")).toEqual(secrets);
  });
});
