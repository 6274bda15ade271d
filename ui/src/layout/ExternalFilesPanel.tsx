import { useCallback, useEffect, useState } from "react";
import { FileCode, RefreshCw, X } from "lucide-react";
import { externalEditor } from "../lib/api/local";
import { shell } from "../lib/bridge";
import type { ExternalEditorFile } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { useAppStore } from "../store/appStore";

type SyncState = "Syncing" | "Synced" | "Modified";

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
      if (await shell.dialog.confirm(`Failed to sync file: ${errorText(error)}\n\nWould you like to retry?`, { kind: "warning" })) {
        await attempt().catch((again) => useAppStore.getState().addToast("error", `Failed to sync file: ${errorText(again)}`));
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
    if (!file.isSynced && !(await shell.dialog.confirm("This file has unsaved changes. Close anyway?", { kind: "warning" }))) return;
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
      <div data-workspace-id={workspaceId} className="flex h-full flex-col items-center justify-center gap-3 py-12 text-tertiary">
        <FileCode size={36} strokeWidth={1.5} />
        <p className="text-sm">No external files</p>
      </div>
    );
  }
  return (
    <ul data-workspace-id={workspaceId} className="space-y-2">
      {files.map((file) => {
        const state: SyncState = syncing.has(file.id) ? "Syncing" : file.isSynced ? "Synced" : "Modified";
        return (
          <li key={file.id} data-file-id={file.id} className="rounded-xl border border-default bg-secondary px-3 py-2">
            <div className="flex items-center gap-2">
              <FileCode size={14} className="text-tertiary" />
              <span className="min-w-0 flex-1 truncate text-sm font-medium text-primary">{file.remotePath.split("/").pop()}</span>
              <span className={`text-xs ${state === "Modified" ? "text-amber-500" : state === "Synced" ? "text-green-500" : "text-accent"}`}>
                {state}
              </span>
            </div>
            <p className="truncate font-mono text-xs text-tertiary" title={file.remotePath}>{file.remotePath}</p>
            <div className="mt-1 flex items-center gap-2 text-xs text-tertiary">
              <span className="flex-1">{localTime(file.lastModified)}</span>
              <button type="button" className="flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-hover" onClick={() => void syncNow(file)}>
                <RefreshCw size={12} /> Sync Now
              </button>
              <button type="button" aria-label="Close" title="Close" className="rounded p-0.5 hover:bg-hover" onClick={() => void close(file)}>
                <X size={12} />
              </button>
            </div>
          </li>
        );
      })}
    </ul>
  );
}
