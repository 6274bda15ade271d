import { describe, expect, it } from "vitest";
import { draftOf, settingsOf, type SessionLogDraft } from "./sessionLogRules";

const base: SessionLogDraft = { ...draftOf(null), enabled: true, folder: "/home/u/logs" };

describe("session log form", () => {
  it("reads saved settings back as they were", () => {
    const saved = {
      enabled: true,
      folder: "/l",
      nameTemplate: "{host}.log",
      raw: true,
      timestamps: true,
      maxBytes: 3 * 1024 * 1024,
      keepFiles: 2,
    };
    expect(settingsOf(draftOf(saved))).toEqual({ settings: saved });
  });

  it.each<[string, Partial<SessionLogDraft>, string | null]>([
    ["a complete form", {}, null],
    ["logging off without a folder", { enabled: false, folder: "" }, null],
    ["no folder", { folder: "" }, "Choose the folder for the logs (a full path)"],
    ["a relative folder", { folder: "logs" }, "Choose the folder for the logs (a full path)"],
    ["an empty file name", { nameTemplate: " " }, 'The file name must be a name without "/"'],
    ["a file name with a slash", { nameTemplate: "a/{date}" }, 'The file name must be a name without "/"'],
    ["a rotation size that is no number", { rotateMiB: "1.5" }, "The rotation size is a whole number of MiB"],
    ["a negative rotation size", { rotateMiB: "-1" }, "The rotation size is a whole number of MiB"],
    ["too many kept files", { keepFiles: "1001" }, "Keep between 0 and 1000 rotated files"],
  ])("%s", (_name, change, error) => {
    const result = settingsOf({ ...base, ...change });
    expect("error" in result ? result.error : null).toBe(error);
  });
});
