import { X } from "lucide-react";
import { plural } from "../../lib/format";
import { useAppStore } from "../../store/appStore";
import type { VaultTabType } from "../../store/types";
import { NewTabMenu } from "./NewTabMenu";
import { TabBody } from "./TabBody";
import { openTab } from "./tabs";
import { UnsavedTabPrompt } from "./UnsavedTabPrompt";
import { useTabClosing } from "./useTabClosing";
import { WorkspaceStart } from "./WorkspaceStart";
import { WorkspaceTabStrip } from "./WorkspaceTabStrip";

interface Props {
  workspaceId: string;
  onEditProject: () => void;
  onRequestClose: () => void;
}

export function VaultWorkspace({ workspaceId, onEditProject, onRequestClose }: Props) {
  const workspace = useAppStore((state) => state.vaultWorkspaces.find((w) => w.id === workspaceId));
  const { addLog, setVaultActiveTab } = useAppStore.getState();
  const { unsaved, close, saveAndClose, discard, keep } = useTabClosing(workspaceId);

  if (!workspace)
    return <div className="flex h-full items-center justify-center text-sm text-secondary">Workspace not found</div>;

  const add = (type: VaultTabType, title: string) => {
    openTab(workspace.id, type, title);
    addLog("info", `Opened ${title} tab`);
  };

  return (
    <div className="flex h-full min-w-0 flex-col">
      <div className="flex h-11 shrink-0 items-stretch border-b border-default bg-secondary">
        <NewTabMenu onAdd={add} />
        <WorkspaceTabStrip
          workspace={workspace}
          onSelect={(tab) => setVaultActiveTab(workspace.id, tab.id)}
          onClose={close}
        />
        <div className="flex shrink-0 items-center gap-2 border-l border-default px-3 text-sm">
          <span className="max-w-[10rem] truncate font-medium text-primary">{workspace.projectName}</span>
          <span className="text-xs text-tertiary">{plural(workspace.tabs.length, "tab")}</span>
          <button
            type="button"
            aria-label="Close Workspace"
            title="Close Workspace"
            onClick={onRequestClose}
            className="rounded p-1 text-tertiary hover:bg-hover hover:text-primary"
          >
            <X size={15} />
          </button>
        </div>
      </div>

      <div className="relative min-h-0 flex-1 bg-primary">
        {workspace.tabs.length === 0 ? (
          <WorkspaceStart projectName={workspace.projectName} onAdd={add} />
        ) : (
          workspace.tabs.map((tab) => (
            <div key={tab.id} hidden={tab.id !== workspace.activeTabId} className="absolute inset-0">
              <TabBody workspace={workspace} tab={tab} onEditProject={onEditProject} />
            </div>
          ))
        )}
      </div>

      {unsaved && (
        <UnsavedTabPrompt
          tab={unsaved}
          onDiscard={() => discard(unsaved)}
          onSave={() => void saveAndClose(unsaved)}
          onCancel={keep}
        />
      )}
    </div>
  );
}
