import { useCallback, useState } from "react";
import { shell } from "../../lib/bridge";
import { workerHistory } from "../../lib/api/worker";
import type { WorkerHistoryRun } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";

const fileStamp = (ms: number) => new Date(ms).toISOString().slice(0, 19).replace(/[:T]/g, "-");

// The past run opened from the history: read whole, exported as JSON or CSV, or deleted.
export function useOpenRun(reload: () => void) {
  const [open, setOpen] = useState<WorkerHistoryRun | null>(null);

  const show = (id: string) =>
    workerHistory
      .get(id)
      .then(setOpen)
      .catch((e) => toast("error", errorText(e)));
  const exportAs = async (format: "json" | "csv") => {
    if (!open) return;
    try {
      const path = await shell.dialog.save({
        defaultPath: `worker-run-${fileStamp(open.startedAt)}.${format}`,
        filters: [{ name: format.toUpperCase(), extensions: [format] }],
      });
      if (!path) return;
      await shell.fs.writeTextFile(path, await workerHistory.exportText(open.id, format));
      toast("success", `Run exported as ${format.toUpperCase()}`);
    } catch (e) {
      toast("error", `Failed to export: ${errorText(e)}`);
    }
  };
  const remove = async () => {
    if (!open) return;
    try {
      await workerHistory.remove(open.id);
      setOpen(null);
      reload();
    } catch (e) {
      toast("error", errorText(e));
    }
  };
  const loadOutput = useCallback((index: number) => Promise.resolve(open!.hosts[index]), [open]);

  return { open, show, exportAs, remove, loadOutput };
}
