import { ConfirmDialog } from "../../components/ConfirmDialog";
import { plural } from "../../lib/format";
import type { VaultWorkspace } from "../../store/types";

interface Props {
  workspace: VaultWorkspace;
  onConfirm: () => void;
  onCancel: () => void;
}

export function CloseWorkspaceDialog({ workspace, onConfirm, onCancel }: Props) {
  const tabs = workspace.tabs.length;
  return (
    <ConfirmDialog
      title="Close Workspace?"
      message={`Are you sure you want to close the workspace "${workspace.projectName}"?${
        tabs > 0 ? ` This will close ${plural(tabs, "open tab")}.` : ""
      }`}
      confirmText="Close Workspace"
      variant="info"
      onConfirm={onConfirm}
      onCancel={onCancel}
    />
  );
}
