import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FileEntry } from "../../../lib/contract/records";
import { useAppStore } from "../../../store/appStore";
import { Refusal, scriptCore, settle, workspaceOf, type Script } from "../../../store/scriptedCore";
import type { WorkspaceTab } from "../../../store/types";
import { useFileManager } from "./useFileManager";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const tab: WorkspaceTab = { id: "tab-files", sessionId: "s1", title: "Files", type: "filemanager", username: "ops" };
const workspace = workspaceOf("web", [tab]);
const file = (path: string, is_directory = false): FileEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  size: 10,
  modified: "",
  is_directory,
  permissions: "",
});

let fm: ReturnType<typeof useFileManager>;
function Probe({ report }: { report: (value: ReturnType<typeof useFileManager>) => void }) {
  report(useFileManager(tab, workspace));
  return null;
}

describe("the file manager's state", () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  const open = async (script: Script) => {
    const calls = scriptCore({ remote_files_mode: "sftp", get_home_directory: "/home/me", ...script });
    await act(async () => root.render(<Probe report={(value) => (fm = value)} />));
    await act(settle);
    return calls;
  };

  beforeEach(() => useAppStore.getState().logout());
  afterEach(() => {
    act(() => root.render(null));
    delete window.__K5_BRIDGE__;
  });

  it("starts at the first home the server lists, leaving out names that are not one plain entry", async () => {
    await open({
      sftp_list_directory: ({ path }: { path: string }) =>
        path === "/home/ops"
          ? new Refusal("No such file")
          : [file(`${path}/notes.txt`), { ...file(`${path}/evil`), name: "../evil" }],
      get_local_directory: [file("/home/me/a.txt")],
    });
    expect(fm.remote.remote).toMatchObject({ path: "~", loading: false, error: null });
    expect(fm.remote.remote.entries.map((e) => e.name)).toEqual(["notes.txt"]);
    expect(fm.local.local.path).toBe("/home/me");
    expect(fm.lost).toBe(false);
  });

  it("marks the session lost on a connection error, but not on a missing folder", async () => {
    await open({
      sftp_list_directory: ({ path }: { path: string }) =>
        path === "/gone" ? new Refusal("SFTP error: connection lost") : new Refusal("No such file"),
      get_local_directory: [],
    });
    expect(fm.lost).toBe(false);
    await act(async () => void (await fm.remote.loadRemote("/gone")));
    expect(fm.lost).toBe(true);
    expect(fm.remote.remote.error).toBe("SFTP error: connection lost");
  });

  it("clears a pane's selection once its entries are deleted, and lists its folder again", async () => {
    const calls = await open({ sftp_list_directory: [], get_local_directory: [file("/home/me/a.txt")] });
    act(() => fm.selection.selectLocal(new Set(["/home/me/a.txt"])));
    expect(fm.selection.selection.local.size).toBe(1);
    const listedBefore = calls.filter(([name]) => name === "get_local_directory").length;
    await act(async () => fm.changes.remove({ side: "local", entries: [file("/home/me/a.txt")], inside: 0 }));
    expect(calls).toContainEqual(["delete_local_files", { paths: ["/home/me/a.txt"] }]);
    expect(fm.selection.selection.local.size).toBe(0);
    expect(fm.busy.local).toBeNull();
    expect(calls.filter(([name]) => name === "get_local_directory").length).toBe(listedBefore + 1);
  });

  it("keeps the folders it shows for the tab once the server has listed one", async () => {
    await open({ sftp_list_directory: [], get_local_directory: [] });
    expect(useAppStore.getState().sftpSessions[tab.id]).toEqual({
      serverId: workspace.serverId,
      remotePath: "/home/ops",
      localPath: "/home/me",
    });
  });
});
