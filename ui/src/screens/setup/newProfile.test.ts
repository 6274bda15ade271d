import { describe, expect, it } from "vitest";
import { newProfileProblem } from "./newProfile";

describe("newProfileProblem", () => {
  it.each<[string, string, string, string, string | null]>([
    ["a blank name", "  ", "longenough", "longenough", "Profile name cannot be empty"],
    ["a short password", "Ada", "short", "short", "Password must be at least 8 characters long"],
    ["a mistyped confirmation", "Ada", "longenough", "longenougH", "Passwords do not match"],
    ["the name is checked first", "", "x", "y", "Profile name cannot be empty"],
    ["eight characters, typed twice", "Ada", "12345678", "12345678", null],
  ])("%s", (_, name, password, confirm, problem) => {
    expect(newProfileProblem(name, password, confirm)).toBe(problem);
  });
});
