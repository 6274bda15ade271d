import { useCallback, useEffect, useState } from "react";
import { Check, FileCode, RefreshCw, X } from "lucide-react";
import { externalEditor } from "../lib/api/local";
import { shell } from "../lib/bridge";
import type { ExternalEditorFile } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { useAppStore } from "../store/appStore";

type SyncState = "Syncing" | "Synced" | "Modified";

const STATE_TITLES: Record<SyncState, string> = {
  Syncing: "Syncing to server...",
  Synced: "All changes saved to server",
  Modified: "File has unsaved changes - click sync to upload",
};

// The last segment of the path, or the whole path when that is empty.
const displayName = (remotePath: string) => remotePath.split("/").pop() || remotePath;

// The core may count in seconds or milliseconds; anything below 1e12 is seconds.
const localTime = (stamp: number) => new Date(stamp < 1e12 ? stamp * 1000 : stamp).toLocaleString();

// Files of the active workspace open in the desktop editor, newest first.
export function ExternalFilesPanel({ workspaceId }: { workspaceId: string }) {
  const [files, setFiles] = useState<ExternalEditorFile[]>([]);
  const [syncing, setSyncing] = useState<Set<string>>(new Set());
  const refreshTrigger = useAppStore((s) => s.externalFilesRefreshTrigger);

  const load = useCallback(
    () =>
      externalEditor.list(workspaceId).then(
        (list) => setFiles([...list].sort((a, b) => b.lastModified - a.lastModified)),
        () => setFiles([]),
      ),
    [workspaceId],
  );

  useEffect(() => {
    void load();
  }, [load, refreshTrigger]);

  useEffect(() => {
    const offs = [
      externalEditor.onOpened((e) => {
        if (e.workspace_id === workspaceId) void load();
      }),
      externalEditor.onChanged(() => void load()),
      externalEditor.onSynced(() => void load()),
      externalEditor.onSyncError(() => void load()),
    ];
    return () => offs.forEach((off) => off());
  }, [workspaceId, load]);

  const syncNow = async (file: ExternalEditorFile) => {
    setSyncing((s) => new Set(s).add(file.id));
    const attempt = () => externalEditor.sync(file.id);
    try {
      await attempt();
    } catch (error) {
      // One retry, on the user's word.
      if (
        await shell.dialog.confirm(`Failed to sync file: ${errorText(error)}\n\nWould you like to retry?`, {
          kind: "warning",
        })
      ) {
        await attempt().catch((again) =>
          useAppStore.getState().addToast("error", `Failed to sync file: ${errorText(again)}`),
        );
      }
    }
    setSyncing((s) => {
      const next = new Set(s);
      next.delete(file.id);
      return next;
    });
    await load();
  };

  const close = async (file: ExternalEditorFile) => {
    if (
      !file.isSynced &&
      !(await shell.dialog.confirm("This file has unsaved changes. Close anyway?", { kind: "warning" }))
    )
      return;
    const cleanup = await externalEditor
      .preferences()
      .then((p) => p.cleanupOnClose)
      .catch(() => true);
    try {
      await externalEditor.close(file.id, cleanup);
    } catch (error) {
      useAppStore.getState().addToast("error", `Failed to close file: ${errorText(error)}`);
    }
    await load();
  };

  if (files.length === 0) {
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
            <li
              key={file.id}
              data-file-id={file.id}
              className="rounded-xl border border-default bg-secondary px-3 py-2"
            >
              <div className="flex items-center gap-2">
                <FileCode size={14} className="text-tertiary" />
                <span className="min-w-0 flex-1 truncate text-sm font-medium text-primary">
                  {displayName(file.remotePath)}
                </span>
                <span
                  title={STATE_TITLES[state]}
                  className={`text-xs ${state === "Modified" ? "text-amber-500" : state === "Synced" ? "text-green-500" : "text-accent"}`}
                >
                  {state}
                </span>
              </div>
              <p className="truncate font-mono text-xs text-tertiary" title={file.remotePath}>
                {file.remotePath}
              </p>
              <div className="mt-1 flex items-center gap-2 text-xs text-tertiary">
                <span className="flex-1">{localTime(file.lastModified)}</span>
                {state === "Modified" && (
                  <button
                    type="button"
                    title="Upload changes to server"
                    className="flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-hover"
                    onClick={() => void syncNow(file)}
                  >
                    <RefreshCw size={12} /> Sync Now
                  </button>
                )}
                {state === "Syncing" && (
                  <button type="button" disabled className="flex items-center gap-1 rounded px-1.5 py-0.5 opacity-60">
                    <RefreshCw size={12} className="animate-spin" /> Syncing...
                  </button>
                )}
                {state === "Synced" && (
                  <button
                    type="button"
                    disabled
                    title="Already synced"
                    aria-label="Already synced"
                    className="rounded px-1.5 py-0.5 text-green-500"
                  >
                    <Check size={12} />
                  </button>
                )}
                <button
                  type="button"
                  aria-label="Close file"
                  title="Close file"
                  className="rounded p-0.5 hover:bg-hover"
                  onClick={() => void close(file)}
                >
                  <X size={12} />
                </button>
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
