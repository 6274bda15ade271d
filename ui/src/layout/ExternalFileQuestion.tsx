import { useEffect } from "react";
import { externalEditor } from "../lib/api/local";
import { useAppStore } from "../store/appStore";
import { SyncConfirmDialog } from "./SyncConfirmDialog";

// A file changed in the external editor: without automatic sync the user is asked, whichever app is on screen.
export function ExternalFileQuestion() {
  const question = useAppStore((s) => s.syncConfirmation);

  useEffect(
    () =>
      externalEditor.onChanged(async (payload) => {
        try {
          const fileId = payload?.file_id;
          if (!fileId) return;
          const file = await externalEditor.get(fileId);
          if (!file) return;
          const preferences = await externalEditor.preferences();
          if (preferences.autoSync) return;
          const fileName = file.remotePath.split("/").pop() || file.remotePath;
          useAppStore.setState({
            syncConfirmation: { fileId, fileName, remotePath: file.remotePath, workspaceId: file.workspaceId },
          });
          useAppStore.getState().addLog("info", `File "${fileName}" has been modified - waiting for confirmation`);
        } catch {
          // nothing to ask about
        }
      }),
    [],
  );

  if (!question) return null;
  return <SyncConfirmDialog question={question} onDone={() => useAppStore.setState({ syncConfirmation: null })} />;
}
