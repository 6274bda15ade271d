import { describe, expect, it } from "vitest";
import { deviceText, setAsideText, versionFields } from "./syncHistory";

describe("a synced version as the window shows it", () => {
  it.each<[string, Record<string, unknown>, [string, string][]]>([
    // what, the version's fields, the lines shown
    [
      "a server: bookkeeping and links hidden, the password only as set",
      {
        id: "s1",
        name: "web1",
        host: "10.0.0.5",
        port: 22,
        username: "deploy",
        encrypted_password: true,
        folder_id: "f1",
        created_at: "2026-12-16 10:00:00",
        updated_at: "2026-12-16 10:00:00",
      },
      [
        ["Name", "web1"],
        ["Host", "10.0.0.5"],
        ["Port", "22"],
        ["User name", "deploy"],
        ["Password", "set (hidden)"],
      ],
    ],
    [
      "a snippet: its sealed text, and a column spelled out",
      { id: "n1", name: "greet", body: false, run_at_once: 1, description: null },
      [
        ["Name", "greet"],
        ["Text", "not set"],
        ["Runs at once", "1"],
        ["Description", "none"],
      ],
    ],
    [
      "a credential",
      { project_id: "p1", name: "db", password: true },
      [
        ["Name", "db"],
        ["Password", "set (hidden)"],
      ],
    ],
  ])("%s", (_what, fields, lines) => {
    expect(versionFields(fields)).toEqual(lines);
  });

  it.each([
    ["3f2a9c1e-0000-4000-8000-000000000001", "3f2a9c1e-0000-4000-8000-000000000001", "this device"],
    ["3f2a9c1e-0000-4000-8000-000000000001", "77aa0000-0000-4000-8000-000000000002", "another device (3f2a9c1e)"],
    ["3f2a9c1e-0000-4000-8000-000000000001", null, "another device (3f2a9c1e)"],
  ])("the device %s seen from %s", (device, here, text) => {
    expect(deviceText(device, here)).toBe(text);
  });
});

describe("a version another device set aside", () => {
  it.each<[string[], string]>([
    [["port"], "Set aside: another device (abcdef12) changed Port at the same time"],
    [["auth_type", "updated_at"], "Set aside: another device (abcdef12) changed Login method at the same time"],
    [["deleted"], "Set aside: another device (abcdef12) deleted this record at the same time"],
    [["folder_id"], "Set aside: another device (abcdef12) changed it at the same time"],
  ])("%j", (fields, text) => {
    expect(setAsideText({ device: "abcdef1234", fields }, "me")).toBe(text);
  });
});
