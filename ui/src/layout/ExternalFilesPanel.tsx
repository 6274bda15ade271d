import { FileCode, RefreshCw } from "lucide-react";
import { ExternalFileRow, type SyncState } from "./ExternalFileRow";
import { useExternalFiles } from "./useExternalFiles";

function NoExternalFiles({ workspaceId }: { workspaceId: string }) {
  return (
    <div
      data-workspace-id={workspaceId}
      className="flex h-full flex-col items-center justify-center gap-3 py-12 text-center text-tertiary"
    >
      <FileCode size={36} strokeWidth={1.5} />
      <p className="text-sm">No external files open</p>
      <p className="text-xs">
        Right-click a file in the File Manager and select
        <br />
        "Open in External Editor" to edit files in VS Code
      </p>
      <p className="text-xs">Configure external editor settings in Preferences → External Editor</p>
    </div>
  );
}

// Files of the active workspace open in the desktop editor, newest first.
export function ExternalFilesPanel({ workspaceId }: { workspaceId: string }) {
  const { files, syncing, load, syncNow, close } = useExternalFiles(workspaceId);

  if (files.length === 0) return <NoExternalFiles workspaceId={workspaceId} />;
  return (
    <div data-workspace-id={workspaceId}>
      <div className="mb-3 flex items-center gap-2">
        <h3 className="flex-1 text-sm font-semibold text-primary">External Editor Files ({files.length})</h3>
        <button
          type="button"
          title="Refresh file list"
          aria-label="Refresh file list"
          className="rounded p-1 text-tertiary hover:bg-hover"
          onClick={() => void load()}
        >
          <RefreshCw size={14} />
        </button>
      </div>
      <ul className="space-y-2">
        {files.map((file) => {
          const state: SyncState = syncing.has(file.id) ? "Syncing" : file.isSynced ? "Synced" : "Modified";
          return (
            <ExternalFileRow
              key={file.id}
              file={file}
              state={state}
              onSync={() => void syncNow(file)}
              onClose={() => void close(file)}
            />
          );
        })}
      </ul>
    </div>
  );
}
