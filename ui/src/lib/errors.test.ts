import { describe, expect, it } from "vitest";
import { errorText } from "./errors";

describe("operating-system errors in plain words", () => {
  it.each([
    // what the core answered, what the user reads
    [
      "SSH error: Connection refused (os error 111)",
      "SSH error: The connection was refused: nothing is listening on that port",
    ],
    [
      "SSH error: Connection timed out (os error 110): no answer within 15 s",
      "SSH error: The connection timed out: no answer within 15 s",
    ],
    ["IO error: Permission denied (os error 13)", "Permission denied: you have no right to this file or folder"],
    [
      "Failed to read local directory: No such file or directory (os error 2)",
      "Failed to read local directory: No such file or folder",
    ],
    [
      "Failed to write backup.json: No space left on device (os error 28)",
      "Failed to write backup.json: The disk is full",
    ],
    ["IO error: Address already in use (os error 98)", "The port is already in use by another program"],
    // A number without a sentence of ours keeps the system's own words, without the number.
    ["IO error: Exec format error (os error 8)", "Exec format error"],
    [
      'Database error: Io(Os { code: 13, kind: PermissionDenied, message: "Permission denied" })',
      "Database error: Io(Permission denied: you have no right to this file or folder)",
    ],
    // Texts without an error number stay as they are.
    ["Authentication error: Profile is locked", "Authentication error: Profile is locked"],
    ["Server not found: 12 (os)", "Server not found: 12 (os)"],
  ])("%s", (answer, shown) => {
    expect(errorText(answer)).toBe(shown);
    expect(errorText(new Error(answer))).toBe(shown);
  });
});
