import { Save, X } from "lucide-react";
import { shell } from "../../../lib/bridge";
import type { WorkspaceTab } from "../../../store/types";
import { workspaceStore } from "../../../store/workspaces";
import { EditorStatusBar } from "./EditorStatusBar";
import { useMonacoEditor } from "./useMonacoEditor";

// One remote file in the built-in editor.
export function MonacoEditor({ tab, workspaceId }: { tab: WorkspaceTab; workspaceId: string }) {
  const { host, path, language, modified, saveError, status, save } = useMonacoEditor(tab, workspaceId);

  const close = async () => {
    if (modified && !(await shell.dialog.confirm("You have unsaved changes. Close anyway?", { kind: "warning" })))
      return;
    workspaceStore.removeTab(workspaceId, tab.id);
  };

  return (
    <div className="flex h-full flex-col" data-editor-path={path}>
      <div className="flex items-center gap-2 border-b border-default px-3 py-1.5 text-sm">
        <span className="min-w-0 flex-1 truncate font-mono text-secondary" title={path}>
          {path}
          {modified && " *"}
        </span>
        {tab.readOnly ? (
          <span className="text-xs text-tertiary">Read-only</span>
        ) : (
          <button
            type="button"
            title="Save"
            aria-label="Save"
            className="flex items-center gap-1 rounded px-2 py-1 text-xs hover:bg-hover"
            onClick={save}
          >
            <Save size={14} /> Save
          </button>
        )}
        <button
          type="button"
          title="Close"
          aria-label="Close editor"
          className="rounded p-1 hover:bg-hover"
          onClick={() => void close()}
        >
          <X size={14} />
        </button>
      </div>
      {saveError && (
        <div role="alert" className="bg-red-600 px-3 py-1 text-xs text-white">
          Failed to save: {saveError}
        </div>
      )}
      <div ref={host} className="min-h-0 flex-1" />
      <EditorStatusBar status={status} language={language} modified={modified} />
    </div>
  );
}
