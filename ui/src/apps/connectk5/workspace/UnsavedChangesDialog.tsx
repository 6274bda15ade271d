import { Prompt } from "../../../components/Prompt";
import { dangerButton, primaryButton } from "../../../components/ui";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import type { WorkspaceTab } from "../../../store/types";
import { workspaceStore } from "../../../store/workspaces";
import { saveRemoteText } from "../files/openEditor";

// The text each open editor holds now, by tab id; an editor registers it so that closing can save it.
export const editorTexts = new Map<string, () => string>();

// Closing an editor with unsaved changes: save the file first, or close without.
export function UnsavedChangesDialog({
  workspaceId,
  tab,
  onDone,
}: {
  workspaceId: string;
  tab: WorkspaceTab;
  onDone: () => void;
}) {
  const save = async () => {
    const text = editorTexts.get(tab.id)?.() ?? "";
    const { addLog } = useAppStore.getState();
    onDone();
    if (!tab.filePath || !text) return;
    try {
      await saveRemoteText(tab, tab.filePath, text);
      workspaceStore.updateTab(workspaceId, tab.id, { isModified: false });
      addLog("success", `Saved file: ${tab.filePath}`);
      workspaceStore.removeTab(workspaceId, tab.id);
    } catch (error) {
      addLog("error", `Failed to save file: ${errorText(error)}`);
    }
  };
  return (
    <Prompt
      titleId="unsaved-title"
      title="Unsaved Changes"
      onCancel={onDone}
      actions={
        <>
          <button
            type="button"
            className={dangerButton}
            onClick={() => {
              onDone();
              workspaceStore.removeTab(workspaceId, tab.id);
            }}
          >
            Don't Save
          </button>
          <button type="button" className={primaryButton} onClick={() => void save()}>
            Save
          </button>
        </>
      }
    >
      The file {tab.filePath} has unsaved changes. Do you want to save them before closing?
    </Prompt>
  );
}
