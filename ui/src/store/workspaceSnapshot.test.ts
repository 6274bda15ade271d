import { describe, expect, it } from "vitest";
import { buildSnapshot, parseSnapshot, restoreCdLine, restoreDecision, SNAPSHOT_MAX_AGE_MS } from "./workspaceSnapshot";

describe("workspace snapshot", () => {
  const now = 1_800_000_000_000;
  const snap = (extra: object) => ({ version: 1 as const, workspaces: [{ id: "w" }], activeWorkspaceId: null, timestamp: now, ...extra });

  it.each([
    // snapshot fields, profile, decision
    [{ profileName: "Ops" }, "Ops", "restore"],
    [{}, "Ops", "restore"],
    [{ profileName: null }, "Ops", "other-profile"],
    [{ profileName: "Dev" }, "Ops", "other-profile"],
    [{ profileName: "Ops", timestamp: now - SNAPSHOT_MAX_AGE_MS }, "Ops", "restore"],
    [{ profileName: "Ops", timestamp: now - SNAPSHOT_MAX_AGE_MS - 1 }, "Ops", "stale"],
    [{ profileName: "Ops", workspaces: [] }, "Ops", "empty"],
  ])("%o for %s", (fields, profile, decision) => {
    expect(restoreDecision(parseSnapshot(JSON.stringify(snap(fields))), profile, now)).toBe(decision);
  });

  it.each([null, "", "{", '{"version":2,"workspaces":[]}', "null"])("unreadable %j is nothing", (text) => {
    expect(parseSnapshot(text)).toBeNull();
  });

  it("keeps tab paths and the first browser state of the server, never file contents", () => {
    const ws = {
      id: "workspace-1", serverId: "s1", serverName: "cdn", activeTabId: "t2", splitMode: "none" as const,
      tabs: [
        { id: "t1", sessionId: "a", title: "Terminal", type: "terminal" as const, isLocal: false },
        { id: "t2", sessionId: "a", title: "x.txt", type: "editor" as const, filePath: "/x.txt", fileContent: "secret", isModified: true },
      ],
    };
    const states = { a: { serverId: "s1", remotePath: "/srv", localPath: "/home" }, b: { serverId: "s1", remotePath: "/other", localPath: "" } };
    const out = buildSnapshot([ws], "workspace-1", states, "Ops", now);
    expect(out).toEqual({
      version: 1, activeWorkspaceId: "workspace-1", timestamp: now, profileName: "Ops",
      workspaces: [{
        id: "workspace-1", serverId: "s1", serverName: "cdn", activeTabId: "t2", splitMode: "none",
        tabs: [{ id: "t1", sessionId: "a", title: "Terminal", type: "terminal" }, { id: "t2", sessionId: "a", title: "x.txt", type: "editor", filePath: "/x.txt" }],
        sftpState: { remotePath: "/srv", localPath: "/home" },
      }],
    });
  });

  it.each([
    ["/srv/www", "cd -- '/srv/www'\n"],
    ["/srv/it's; rm -rf ~", "cd -- '/srv/it'\\''s; rm -rf ~'\n"],
    ["/tmp/$(reboot)`id`", "cd -- '/tmp/$(reboot)`id`'\n"],
    ["-rf", "cd -- '-rf'\n"],
    ["/srv/a\nrm -rf ~", null],
    ["/srv/a\rb", null],
    ["/srv/\u001b[31m", null],
    ["", null],
  ])("restore cd for %j", (path, line) => expect(restoreCdLine(path)).toBe(line));
});
