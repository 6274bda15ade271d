import { Download, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { shell } from "../../lib/bridge";
import { workerHistory } from "../../lib/api/worker";
import type { WorkerHistoryEntry, WorkerHistoryRun } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { fieldClass, secondaryButton } from "../../components/ui";
import { toast } from "../../store/appStore";
import { HostActions } from "./HostActions";
import { RunView } from "./RunView";
import type { FollowedRun } from "./runState";

const SEARCH_DELAY = 250;

// The runs whose label, command, host names or output hold the search, re-read as it changes.
function useHistory(query: string, stamp: number): [WorkerHistoryEntry[], () => void] {
  const [entries, setEntries] = useState<WorkerHistoryEntry[]>([]);
  const [reloads, setReloads] = useState(0);
  useEffect(() => {
    let live = true;
    const timer = window.setTimeout(() => {
      workerHistory
        .list(query)
        .then((list) => live && setEntries(list))
        .catch((e) => live && toast("error", errorText(e)));
    }, SEARCH_DELAY);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [query, stamp, reloads]);
  return [entries, useCallback(() => setReloads((n) => n + 1), [])];
}

function asFollowed(run: WorkerHistoryRun): FollowedRun {
  return { ...run, runId: run.id, finished: true };
}

const fileStamp = (ms: number) => new Date(ms).toISOString().slice(0, 19).replace(/[:T]/g, "-");

function Limit() {
  const [mib, setMib] = useState<number | null>(null);
  useEffect(
    () =>
      void workerHistory
        .limit()
        .then(setMib)
        .catch(() => {}),
    [],
  );
  const save = (value: number) =>
    workerHistory
      .limit(value)
      .then(setMib)
      .catch((e) => toast("error", errorText(e)));
  if (mib === null) return null;
  return (
    <label className="flex items-center gap-2 text-xs text-secondary">
      Keep up to
      <input
        aria-label="History size in MiB"
        type="number"
        min={1}
        max={1024}
        className="input w-20 px-2 py-1"
        defaultValue={mib}
        onBlur={(e) => Number(e.target.value) !== mib && void save(Number(e.target.value))}
      />
      MiB (oldest runs go first)
    </label>
  );
}

// Every past run of the profile: searched, opened with each host's answer, exported, deleted.
export function HistoryTab({ stamp }: { stamp: number }) {
  const [query, setQuery] = useState("");
  const [entries, reload] = useHistory(query, stamp);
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
        <Limit />
        <ul className="min-h-0 flex-1 overflow-auto rounded border border-default">
          {entries.length === 0 && <li className="p-3 text-sm text-secondary">No runs found.</li>}
          {entries.map((e) => (
            <li
              key={e.id}
              data-history-run={e.label || e.text}
              aria-selected={open?.id === e.id}
              className={`cursor-pointer border-b border-default p-2 text-sm ${open?.id === e.id ? "bg-accent-light" : "hover:bg-secondary"}`}
              onClick={() => void show(e.id)}
            >
              <p className="truncate font-medium">{e.label || e.text.split("\n")[0]}</p>
              <p className="text-xs text-tertiary">
                {new Date(e.startedAt).toLocaleString()} · {e.summary.ok} ok
                {e.summary.total - e.summary.ok > 0 && ` · ${e.summary.total - e.summary.ok} not`} of {e.summary.total}
              </p>
            </li>
          ))}
        </ul>
      </aside>
      <div className="flex min-h-0 flex-col gap-3 overflow-auto pr-1">
        {open ? (
          <>
            <div className="flex items-center gap-2">
              <div className="min-w-0 flex-1">
                <h2 className="truncate font-semibold">{open.label || "Run"}</h2>
                <pre className="max-h-24 overflow-auto font-mono text-xs whitespace-pre-wrap text-secondary">
                  {open.request.text}
                </pre>
              </div>
              <button type="button" className={secondaryButton} onClick={() => void exportAs("json")}>
                <Download size={14} className="mr-1 inline" /> Export JSON
              </button>
              <button type="button" className={secondaryButton} onClick={() => void exportAs("csv")}>
                <Download size={14} className="mr-1 inline" /> Export CSV
              </button>
              <button type="button" className={secondaryButton} aria-label="Delete run" onClick={() => void remove()}>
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
        ) : (
          <p className="text-sm text-secondary">Choose a run to see what each host answered.</p>
        )}
      </div>
    </div>
  );
}
