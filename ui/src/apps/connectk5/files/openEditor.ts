import { sftp } from "../../../lib/api/remote";
import { useAppStore } from "../../../store/appStore";
import { findWorkspace, workspaceStore } from "../../../store/workspaces";
import { stamp } from "../../../store/openers";

// Reads the remote file, then opens it in a built-in editor tab of the workspace.
export async function openEditorTab(workspaceId: string, sessionId: string, path: string): Promise<void> {
  const content = await sftp.readText(sessionId, path);
  if (!findWorkspace(workspaceId)) return;
  const name = path.slice(path.lastIndexOf("/") + 1);
  workspaceStore.addTabToWorkspace(workspaceId, {
    id: `tab-${stamp()}`,
    sessionId,
    title: name,
    type: "editor",
    filePath: path,
    fileContent: content,
    isModified: false,
  });
  useAppStore.getState().addLog("success", `Opened ${path} in the editor`);
}
