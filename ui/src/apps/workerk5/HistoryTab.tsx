import { Download, Trash2 } from "lucide-react";
import { useState } from "react";
import type { WorkerHistoryRun, WorkerHostOutput } from "../../lib/contract/records";
import { fieldClass, secondaryButton } from "../../components/ui";
import { HistoryLimit } from "./HistoryLimit";
import { HistoryRunList } from "./HistoryRunList";
import { HostActions } from "./HostActions";
import { RunView } from "./RunView";
import type { FollowedRun } from "./runState";
import { useHistory } from "./useHistory";
import { useOpenRun } from "./useOpenRun";

function asFollowed(run: WorkerHistoryRun): FollowedRun {
  return { ...run, runId: run.id, finished: true };
}

interface OpenRunProps {
  open: WorkerHistoryRun;
  onExport: (format: "json" | "csv") => void;
  onDelete: () => void;
  loadOutput: (index: number) => Promise<WorkerHostOutput>;
}

// The opened run: its label and command, its export and deletion, and what each host answered.
function OpenRun({ open, onExport, onDelete, loadOutput }: OpenRunProps) {
  return (
    <>
      <div className="flex items-center gap-2">
        <div className="min-w-0 flex-1">
          <h2 className="truncate font-semibold">{open.label || "Run"}</h2>
          <pre className="max-h-24 overflow-auto font-mono text-xs whitespace-pre-wrap text-secondary">
            {open.request.text}
          </pre>
        </div>
        <button type="button" className={secondaryButton} onClick={() => onExport("json")}>
          <Download size={14} className="mr-1 inline" /> Export JSON
        </button>
        <button type="button" className={secondaryButton} onClick={() => onExport("csv")}>
          <Download size={14} className="mr-1 inline" /> Export CSV
        </button>
        <button type="button" className={secondaryButton} aria-label="Delete run" onClick={onDelete}>
          <Trash2 size={14} />
        </button>
      </div>
      <RunView
        key={open.id}
        run={asFollowed(open)}
        loadOutput={loadOutput}
        hostActions={(index, output) => (
          <HostActions
            serverId={open.hosts[index].serverId}
            hostName={open.hosts[index].name}
            runLabel={open.label || "run"}
            output={output}
          />
        )}
      />
    </>
  );
}

// Every past run of the profile: searched, opened with each host's answer, exported, deleted.
export function HistoryTab({ stamp }: { stamp: number }) {
  const [query, setQuery] = useState("");
  const [entries, reload] = useHistory(query, stamp);
  const openRun = useOpenRun(reload);
  const { open } = openRun;

  return (
    <div className="grid h-full min-h-0 grid-cols-[340px_1fr] gap-4 p-4" data-worker-history>
      <aside className="flex min-h-0 flex-col gap-2">
        <input
          aria-label="Search the history"
          placeholder="Search label, command, hosts, output"
          className={fieldClass}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        <HistoryLimit />
        <HistoryRunList entries={entries} openId={open?.id ?? null} onOpen={(id) => void openRun.show(id)} />
      </aside>
      <div className="flex min-h-0 flex-col gap-3 overflow-auto pr-1">
        {open ? (
          <OpenRun
            open={open}
            onExport={(format) => void openRun.exportAs(format)}
            onDelete={() => void openRun.remove()}
            loadOutput={openRun.loadOutput}
          />
        ) : (
          <p className="text-sm text-secondary">Choose a run to see what each host answered.</p>
        )}
      </div>
    </div>
  );
}
