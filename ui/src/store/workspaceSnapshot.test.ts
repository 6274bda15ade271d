import { describe, expect, it } from "vitest";
import {
  buildSnapshot,
  folderFromOsc7,
  folderFromTitle,
  parseSnapshot,
  reconnects,
  restoreDecision,
  restoredPanes,
  snapshotVaultWorkspaces,
  SNAPSHOT_MAX_AGE_MS,
  terminalFolder,
} from "./workspaceSnapshot";
import { singlePane, splitPane, type PaneLayout } from "../lib/paneLayout";

describe("workspace snapshot", () => {
  const now = 1_800_000_000_000;
  const snap = (extra: object) => ({
    version: 1 as const,
    workspaces: [{ id: "w" }],
    activeWorkspaceId: null,
    timestamp: now,
    ...extra,
  });

  it.each([
    // snapshot fields, profile, decision
    [{ profileName: "Ops" }, "Ops", "restore"],
    [{}, "Ops", "restore"],
    [{ profileName: null }, "Ops", "other-profile"],
    [{ profileName: "Dev" }, "Ops", "other-profile"],
    [{ profileName: "Ops", timestamp: now - SNAPSHOT_MAX_AGE_MS }, "Ops", "restore"],
    [{ profileName: "Ops", timestamp: now - SNAPSHOT_MAX_AGE_MS - 1 }, "Ops", "stale"],
    [{ profileName: "Ops", workspaces: [] }, "Ops", "empty"],
    [
      { profileName: "Ops", workspaces: [], vault: { workspaces: [{ id: "v", projectId: "p", tabs: [] }] } },
      "Ops",
      "restore",
    ],
    [{ profileName: "Ops", workspaces: [], vault: { workspaces: "junk" } }, "Ops", "empty"],
  ])("%o for %s", (fields, profile, decision) => {
    expect(restoreDecision(parseSnapshot(JSON.stringify(snap(fields))), profile, now)).toBe(decision);
  });

  it.each([null, "", "{", '{"version":2,"workspaces":[]}', "null"])("unreadable %j is nothing", (text) => {
    expect(parseSnapshot(text)).toBeNull();
  });

  it("keeps tab paths and the first browser state of the server, never file contents nor a host's output", () => {
    const ws = {
      id: "workspace-1",
      serverId: "s1",
      serverName: "cdn",
      activeTabId: "t2",
      splitMode: "none" as const,
      tabs: [
        { id: "t1", sessionId: "a", title: "Terminal", type: "terminal" as const, isLocal: false },
        {
          id: "t2",
          sessionId: "a",
          title: "x.txt",
          type: "editor" as const,
          filePath: "/x.txt",
          fileContent: "secret",
          isModified: true,
        },
        {
          id: "t3",
          sessionId: "",
          title: "web1 · uptime",
          type: "editor" as const,
          filePath: "web1 · uptime",
          fileContent: "up 3 days",
          readOnly: true,
        },
      ],
    };
    const states = {
      a: { serverId: "s1", remotePath: "/srv", localPath: "/home" },
      b: { serverId: "s1", remotePath: "/other", localPath: "" },
    };
    const out = buildSnapshot([ws], "workspace-1", states, "Ops", now);
    expect(out).toEqual({
      version: 1,
      activeWorkspaceId: "workspace-1",
      timestamp: now,
      profileName: "Ops",
      workspaces: [
        {
          id: "workspace-1",
          serverId: "s1",
          serverName: "cdn",
          activeTabId: "t2",
          splitMode: "none",
          tabs: [
            { id: "t1", sessionId: "a", title: "Terminal", type: "terminal" },
            { id: "t2", sessionId: "a", title: "x.txt", type: "editor", filePath: "/x.txt" },
          ],
          sftpState: { remotePath: "/srv", localPath: "/home" },
        },
      ],
      vault: { workspaces: [], activeWorkspaceId: null },
    });
  });

  it("keeps the protocol of an FTP server's tabs, so that they come back over FTP", () => {
    const ws = {
      id: "workspace-2",
      serverId: "f1",
      serverName: "uploads",
      activeTabId: "f",
      splitMode: "none" as const,
      tabs: [
        { id: "f", sessionId: "ftp-1", title: "Files", type: "filemanager" as const, username: "u", protocol: "ftps" },
        {
          id: "e",
          sessionId: "ftp-1",
          title: "a.txt",
          type: "editor" as const,
          filePath: "/pub/a.txt",
          fileContent: "secret",
          protocol: "ftp",
        },
      ],
    };
    const out = buildSnapshot([ws], null, { f: { serverId: "f1", remotePath: "/pub", localPath: "/tmp" } }, "Ops", now);
    expect(out.workspaces[0].tabs).toEqual([
      { id: "f", sessionId: "ftp-1", title: "Files", type: "filemanager", protocol: "ftps" },
      { id: "e", sessionId: "ftp-1", title: "a.txt", type: "editor", filePath: "/pub/a.txt", protocol: "ftp" },
    ]);
    expect(out.workspaces[0].sftpState).toEqual({ remotePath: "/pub", localPath: "/tmp" });
    expect(parseSnapshot(JSON.stringify(out))!.workspaces).toEqual(out.workspaces);
  });

  it("keeps each terminal's folder and the vault's open projects, never a note's text", () => {
    const local = {
      id: "workspace-local-1",
      serverId: "local",
      serverName: "localhost",
      activeTabId: "l1",
      splitMode: "none" as const,
      tabs: [
        {
          id: "l1",
          sessionId: "x",
          title: "Local Terminal 1",
          type: "local-terminal" as const,
          isLocal: true,
          cwd: "/var/tmp",
        },
      ],
    };
    const vault = {
      vaultWorkspaces: [
        {
          id: "v1",
          projectId: "p1",
          projectName: "Ops",
          activeTabId: "n2",
          tabs: [
            { id: "d", title: "Dashboard", type: "dashboard" as const },
            { id: "n1", title: "New Note", type: "note-edit" as const, draft: { title: "t", content: "secret" } },
            {
              id: "n2",
              title: "Runbook",
              type: "note-edit" as const,
              noteId: "note-7",
              isModified: true,
              draft: { title: "t", content: "secret" },
            },
          ],
        },
      ],
      activeVaultWorkspaceId: "v1",
    };
    const out = buildSnapshot([local], null, {}, "Ops", now, vault);
    expect(out.workspaces[0].tabs).toEqual([
      { id: "l1", sessionId: "x", title: "Local Terminal 1", type: "local-terminal", cwd: "/var/tmp" },
    ]);
    expect(out.vault).toEqual({
      activeWorkspaceId: "v1",
      workspaces: [
        {
          id: "v1",
          projectId: "p1",
          projectName: "Ops",
          activeTabId: "n2",
          tabs: [
            { id: "d", title: "Dashboard", type: "dashboard" },
            { id: "n2", title: "Runbook", type: "note-edit", noteId: "note-7" },
          ],
        },
      ],
    });
    expect(JSON.stringify(out)).not.toContain("secret");
    // What was written reads back the same.
    expect(snapshotVaultWorkspaces(parseSnapshot(JSON.stringify(out))!)).toEqual(out.vault!.workspaces);
  });

  it("reads a snapshot of an earlier version: no folders per tab, no vault", () => {
    const old = parseSnapshot(
      JSON.stringify({
        version: 1,
        activeWorkspaceId: "w",
        timestamp: now,
        profileName: "Ops",
        workspaces: [
          {
            id: "w",
            serverId: "s1",
            serverName: "cdn",
            activeTabId: "t1",
            splitMode: "none",
            tabs: [
              { id: "t1", sessionId: "a", title: "Terminal 1", type: "terminal" },
              { id: "t2", sessionId: "a", title: "Files", type: "filemanager" },
            ],
            sftpState: { remotePath: "/srv/www", localPath: "/home/u" },
          },
        ],
      }),
    )!;
    expect(restoreDecision(old, "Ops", now)).toBe("restore");
    expect(snapshotVaultWorkspaces(old)).toEqual([]);
    const [ws] = old.workspaces;
    expect(terminalFolder(ws.tabs[0], ws)).toBe("/srv/www");
    expect(terminalFolder(ws.tabs[1], ws)).toBeNull();
    expect(terminalFolder({ ...ws.tabs[0], cwd: "/etc" }, ws)).toBe("/etc");
    expect(terminalFolder({ id: "l", sessionId: "", title: "L", type: "local-terminal" }, ws)).toBeNull();
  });

  it.each([
    // the workspace's connection, its tabs, what is saved, whether the next login connects it again
    [{ state: "failed", error: "refused" }, 0, "failed", false],
    [{ state: "connecting" }, 0, "connecting", true],
    [{ state: "ready", spareSessionId: "s" }, 0, "ready", true],
    [undefined, 0, undefined, true],
    // A workspace with tabs is connected again whatever its first connection did.
    [{ state: "failed", error: "refused" }, 1, undefined, true],
  ] as const)("an empty workspace %o with %i tab(s) is saved as %j", (connection, tabs, saved, again) => {
    const ws = {
      id: "w",
      serverId: "s1",
      serverName: "cdn",
      tabs: Array.from({ length: tabs }, (_, i) => ({
        id: `t${i}`,
        sessionId: "a",
        title: "T",
        type: "terminal" as const,
      })),
      activeTabId: null,
      splitMode: "none" as const,
      ...(connection ? { connection } : {}),
    };
    const [written] = parseSnapshot(JSON.stringify(buildSnapshot([ws], "w", {}, "Ops", now)))!.workspaces;
    expect(written.connection).toBe(saved);
    expect(reconnects(written)).toBe(again);
  });

  it.each([undefined, "paused", 7, null])("an older or unknown connection %j comes back as before", (connection) => {
    const ws = {
      id: "w",
      serverId: "s1",
      serverName: "cdn",
      tabs: [],
      activeTabId: null,
      splitMode: "none",
      connection,
    };
    const [read] = parseSnapshot(JSON.stringify(snap({ workspaces: [ws] })))!.workspaces;
    expect(read).not.toHaveProperty("connection");
    expect(reconnects(read)).toBe(true);
  });

  it.each([
    ["file://web1/srv/my%20site", "/srv/my site"],
    ["file:///tmp", "/tmp"],
    ["file://host/%E0%A4%A", null],
    ["http://host/x", null],
    ["", null],
  ])("OSC 7 %j is the folder %j", (data, folder) => expect(folderFromOsc7(data)).toBe(folder));

  it.each([
    ["sshtest@web1: ~/deploy", "~/deploy"],
    ["sshtest@web1: ~", "~"],
    ["root@web1: /var/log", "/var/log"],
    ["root@web1:/var/log", "/var/log"],
    ["vim notes.txt", null],
    ["root@web1: relative", null],
  ])("the title %j names the folder %j", (title, folder) => expect(folderFromTitle(title)).toBe(folder));
});

describe("panes in the snapshot", () => {
  const tab = (id: string, extra: object = {}) => ({
    id,
    sessionId: `s-${id}`,
    title: id,
    type: "terminal" as const,
    ...extra,
  });
  let layout: PaneLayout = singlePane("p1", "a");
  layout = splitPane(layout, "p1", "row", singlePane("p2", "b"), "s1");

  it("writes the tree, the focus, the broadcast switch and other servers' terminals, and reads them back", () => {
    const ws = {
      id: "w",
      serverId: "srv1",
      serverName: "web1",
      tabs: [tab("a"), tab("b", { serverId: "srv2", serverName: "web2", broadcastExcluded: true })],
      activeTabId: "b",
      splitMode: "panes" as const,
      panes: { layout, focusedPaneId: "p2", zoomedPaneId: null },
      broadcast: true,
    };
    const text = JSON.stringify(buildSnapshot([ws], "w", {}, "Ops", 1));
    const saved = parseSnapshot(text)!.workspaces[0];
    expect(saved.tabs[1]).toMatchObject({ serverId: "srv2", serverName: "web2", broadcastExcluded: true });
    expect(saved.broadcast).toBe(true);
    expect(restoredPanes(saved, new Set(["a", "b"]))).toEqual({ layout, focusedPaneId: "p2" });
  });

  it.each<[string, object]>([
    ["an older snapshot", {}],
    ["a broken tree", { panes: { layout: { kind: "split", id: "s" }, focusedPaneId: "p1" } }],
    ["a single pane", { panes: { layout: singlePane("p1", "a"), focusedPaneId: "p1" } }],
  ])("%s restores as one pane", (_name, fields) => {
    const saved = { id: "w", serverId: "x", serverName: "x", tabs: [], activeTabId: "a", splitMode: "none", ...fields };
    expect(restoredPanes(saved, new Set(["a"]))).toBeUndefined();
  });

  it("a lost focus goes to the first pane later", () => {
    const saved = { id: "w", serverId: "x", serverName: "x", tabs: [], activeTabId: "a", splitMode: "panes" };
    expect(restoredPanes({ ...saved, panes: { layout, focusedPaneId: "gone" } }, new Set(["a"]))?.focusedPaneId).toBe(
      "",
    );
  });
});
