import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../../store/appStore";
import { scriptCore, settle, workspaceOf } from "../../../store/scriptedCore";
import type { WorkspaceTab } from "../../../store/types";
import { FileManager } from "./FileManager";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const tab: WorkspaceTab = { id: "tab-files", sessionId: "s1", title: "Files", type: "filemanager" };
const workspace = workspaceOf("web", [tab]);
const saved = { serverId: workspace.serverId, remotePath: "/srv/www", localPath: "/home/me" };

describe("a restored file manager's folder", () => {
  const host = document.createElement("div");
  const root = createRoot(host);

  beforeEach(() => {
    useAppStore.getState().logout();
    useAppStore.setState({ sftpSessions: { [tab.id]: saved } });
  });
  afterEach(() => {
    act(() => root.render(null));
    delete window.__K5_BRIDGE__;
  });

  it("stays saved while the server has not listed it yet, even when the pane goes away meanwhile", async () => {
    // The server never answers: the pane only has its placeholder "/".
    scriptCore({ sftp_list_directory: () => new Promise(() => {}), get_local_directory: [] });
    await act(async () => root.render(<FileManager tab={tab} workspace={workspace} />));
    await act(settle);
    act(() => root.render(null));
    expect(useAppStore.getState().sftpSessions[tab.id]).toEqual(saved);
  });

  it("follows the folder once the server lists it", async () => {
    scriptCore({ sftp_list_directory: [], get_local_directory: [] });
    await act(async () => root.render(<FileManager tab={tab} workspace={workspace} />));
    await act(settle);
    expect(useAppStore.getState().sftpSessions[tab.id]).toEqual(saved);
  });
});
