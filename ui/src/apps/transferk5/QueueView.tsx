import { useEffect } from "react";
import { useAppStore } from "../../store/appStore";
import { clearQueueHistory, loadQueue } from "../../store/transferQueue";
import { DropArea } from "./DropArea";
import { QueueRow } from "./QueueRow";
import { QueueSettingsPanel } from "./QueueSettingsPanel";
import { ServerCopyForm } from "./ServerCopyForm";

const FINISHED = new Set(["done", "failed", "cancelled"]);

// Every transfer of the profile, as the core's queue holds it, with its controls.
export function QueueView() {
  const entries = useAppStore((s) => s.queueEntries);
  useEffect(() => {
    void loadQueue();
  }, []);
  const history = entries.some((e) => FINISHED.has(e.state));
  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-4 p-6" data-transfer-queue>
      <div className="flex items-center gap-3">
        <h2 className="flex-1 text-sm font-semibold text-primary">Transfers ({entries.length})</h2>
        {history && (
          <button
            type="button"
            className="rounded px-2 py-1 text-xs text-secondary hover:bg-hover"
            onClick={() => void clearQueueHistory()}
          >
            Clear history
          </button>
        )}
      </div>
      {entries.length === 0 ? (
        <p className="text-sm text-secondary">No transfers yet.</p>
      ) : (
        <ul className="space-y-2">
          {entries.map((entry) => (
            <QueueRow key={entry.id} entry={entry} />
          ))}
        </ul>
      )}
      <DropArea />
      <ServerCopyForm />
      <QueueSettingsPanel />
    </div>
  );
}
