import { useCallback, useEffect, useState } from "react";
import { externalEditor } from "../lib/api/local";
import { shell } from "../lib/bridge";
import type { ExternalEditorFile } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { useAppStore } from "../store/appStore";

// A workspace's files open in the desktop editor, newest first, re-read as the core reports them; synced
// and closed on the user's word.
export function useExternalFiles(workspaceId: string) {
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
    await syncWithRetry(file);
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

  return { files, syncing, load, syncNow, close };
}

async function syncWithRetry(file: ExternalEditorFile) {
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
}
