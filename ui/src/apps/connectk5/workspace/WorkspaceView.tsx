import { useState } from "react";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { useAppStore } from "../../../store/appStore";
import type { Workspace, WorkspaceTab } from "../../../store/types";
import { workspaceStore } from "../../../store/workspaces";
import { EmptyWorkspace } from "./EmptyWorkspace";
import { PaneArea } from "./PaneArea";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";
import { useTabOpener } from "./useTabOpener";
import { WorkspaceTabBar } from "./WorkspaceTabBar";

export function closeWorkspaceMessage(workspace: Workspace): string {
  const n = workspace.tabs.length;
  const tabs = n > 0 ? ` This will close ${n} open tab${n > 1 ? "s" : ""}.` : "";
  return `Are you sure you want to close the workspace "${workspace.serverName}"?${tabs}`;
}

// Closes after the question; open editors with unsaved changes keep the workspace.
export function confirmCloseWorkspace(workspace: Workspace): void {
  const unsaved = workspace.tabs.filter((t) => t.type === "editor" && t.isModified);
  const { addToast, addLog } = useAppStore.getState();
  if (unsaved.length > 0) {
    addToast(
      "warning",
      `You have ${unsaved.length} unsaved file(s): ${unsaved.map((t) => t.filePath ?? t.title).join(", ")}`,
    );
    return;
  }
  workspaceStore.removeWorkspace(workspace.id);
  addLog("info", `Closed workspace: ${workspace.serverName}`);
}

export function CloseWorkspaceDialog({ workspace, onClose }: { workspace: Workspace; onClose: () => void }) {
  return (
    <ConfirmDialog
      title="Close Workspace?"
      message={closeWorkspaceMessage(workspace)}
      confirmText="Close Workspace"
      variant="warning"
      onConfirm={() => confirmCloseWorkspace(workspace)}
      onCancel={onClose}
    />
  );
}

export function WorkspaceView({ workspaceId }: { workspaceId: string }) {
  const workspace = useAppStore((s) => s.workspaces.find((ws) => ws.id === workspaceId));
  const isActiveWorkspace = useAppStore((s) => s.activeWorkspaceId === workspaceId);
  const [closing, setClosing] = useState(false);
  const [unsavedTab, setUnsavedTab] = useState<WorkspaceTab | null>(null);
  const opener = useTabOpener();

  if (!workspace)
    return <div className="flex h-full items-center justify-center text-sm text-tertiary">Workspace not found</div>;

  const closeTab = (tab: WorkspaceTab) => {
    if (tab.type === "editor" && tab.isModified && tab.filePath) setUnsavedTab(tab);
    else workspaceStore.removeTab(workspace.id, tab.id);
  };

  return (
    <div className="flex h-full min-h-0 w-full flex-col" data-workspace-id={workspace.id}>
      <WorkspaceTabBar
        workspace={workspace}
        opener={opener}
        onCloseTab={closeTab}
        onCloseWorkspace={() => setClosing(true)}
      />
      {workspace.tabs.length === 0 ? (
        <EmptyWorkspace workspace={workspace} opener={opener} />
      ) : (
        <PaneArea workspace={workspace} isActive={isActiveWorkspace} />
      )}
      {closing && <CloseWorkspaceDialog workspace={workspace} onClose={() => setClosing(false)} />}
      {unsavedTab && (
        <UnsavedChangesDialog workspaceId={workspace.id} tab={unsavedTab} onDone={() => setUnsavedTab(null)} />
      )}
    </div>
  );
}
