import { useState } from "react";
import { shell } from "../../lib/bridge";
import { backups, folders as folderList, servers as serverList } from "../../lib/api/inventory";
import { chooseForConflicts, type BackupConflictAnswer } from "../../lib/backupConflicts";
import { errorText } from "../../lib/errors";
import type { BackupConflict } from "../../lib/contract/records";
import { useAppStore } from "../../store/appStore";
import { inventoryStore } from "../../store/workspaces";

// The first path a folder picker answered, or null when nothing was chosen.
const pickedFolder = (picked: string | string[] | null) => (Array.isArray(picked) ? picked[0] : picked) ?? null;

export interface ConflictQuestion {
  conflict: BackupConflict;
  remaining: number;
  answer: (answer: BackupConflictAnswer | null) => void;
}

// The Backup page's export and import: what runs, where the last export went, the conflict being asked.
export function useBackupTransfer() {
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [exportedTo, setExportedTo] = useState<string | null>(null);
  const [question, setQuestion] = useState<ConflictQuestion | null>(null);
  const { addToast } = useAppStore.getState();

  const ask = (conflict: BackupConflict, remaining: number) =>
    new Promise<BackupConflictAnswer | null>((resolve) =>
      setQuestion({
        conflict,
        remaining,
        answer: (answer) => {
          setQuestion(null);
          resolve(answer);
        },
      }),
    );

  // The folder holds every credential in clear, so the user always says where it goes.
  const exportBackup = async () => {
    setExporting(true);
    try {
      const destination = pickedFolder(
        await shell.dialog.open({ directory: true, multiple: false, title: "Select Backup Destination" }),
      );
      if (!destination) return;
      const path = await backups.exportFull(destination);
      setExportedTo(path);
      addToast("success", "Application backup exported successfully!");
    } catch (error) {
      addToast("error", `Failed to export backup: ${errorText(error)}`);
    } finally {
      setExporting(false);
    }
  };

  const importBackup = async () => {
    setImporting(true);
    try {
      const folder = pickedFolder(
        await shell.dialog.open({ directory: true, multiple: false, title: "Select Application Backup Folder" }),
      );
      if (!folder) return;
      const choices = await chooseForConflicts(await backups.fullConflicts(folder), ask);
      if (!choices) return;
      await backups.importFull(folder, choices);
      const [servers, folders] = await Promise.all([serverList.list(), folderList.list()]);
      inventoryStore.setServers(servers);
      inventoryStore.setFolders(folders);
      addToast("success", "Application backup imported successfully!");
    } catch (error) {
      addToast("error", `Failed to import backup: ${errorText(error)}`);
    } finally {
      setImporting(false);
    }
  };

  return { exporting, importing, exportedTo, question, exportBackup, importBackup };
}
