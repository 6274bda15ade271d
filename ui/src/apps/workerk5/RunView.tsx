import { RotateCcw, Square } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { worker } from "../../lib/api/worker";
import type { WorkerHostOutput } from "../../lib/contract/records";
import { secondaryButton } from "../../components/ui";
import { outputText } from "./HostActions";
import { HostOutputPanes, useHostOutput } from "./HostOutput";
import { RunHostTable } from "./RunHostTable";
import { failedHosts, STATE_LABEL, type FollowedRun } from "./runState";

interface Props {
  run: FollowedRun;
  // Without them (a run of the history) the view only shows.
  onCancel?: () => void;
  onRunAgain?: () => void;
  // Where a host's output comes from; the live run's by default.
  loadOutput?: (index: number) => Promise<WorkerHostOutput>;
  // Extra actions for the selected host (open its output elsewhere).
  hostActions?: (index: number, output: WorkerHostOutput | null) => React.ReactNode;
}

// Every host's output in one text, each under a line naming the host and how it ended, fetched again as
// byte counts move.
function AllOutput({ run, load }: { run: FollowedRun; load: (index: number) => Promise<WorkerHostOutput> }) {
  const [text, setText] = useState("");
  const stamp = run.hosts.map((h) => `${h.stdoutBytes}/${h.stderrBytes}/${h.state}`).join(",");
  useEffect(() => {
    let live = true;
    Promise.all(run.hosts.map((h) => load(h.index).catch(() => null))).then((outputs) => {
      if (!live) return;
      const parts = run.hosts.map((h, i) => {
        const o = outputs[i];
        const how = [STATE_LABEL[h.state], h.exitStatus === null ? "" : `exit ${h.exitStatus}`, h.error]
          .filter(Boolean)
          .join(", ");
        return `──── ${h.name} (${how}) ────\n${o ? outputText(o) : ""}`;
      });
      setText(parts.join("\n"));
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [run.runId, stamp, load]);
  return (
    <pre
      data-output="all"
      className="h-56 shrink-0 overflow-auto rounded border border-default bg-secondary p-2 font-mono text-xs whitespace-pre-wrap"
    >
      {text}
    </pre>
  );
}

function Summary({ run }: { run: FollowedRun }) {
  const s = run.summary;
  const parts: [string, number, string][] = [
    ["ok", s.ok, "text-green-600"],
    ["failed", s.failed, "text-red-500"],
    ["timed out", s.timedOut, "text-amber-500"],
    ["unreachable", s.unreachable, "text-red-500"],
    ["cancelled", s.cancelled, "text-tertiary"],
    ["running", s.active, "text-blue-500"],
    ["waiting", s.waiting, "text-tertiary"],
  ];
  return (
    <p data-worker-summary className="flex flex-wrap gap-3 text-sm">
      <span className="font-medium">{run.finished ? "Finished" : "Running"}:</span>
      {parts
        .filter(([, n]) => n > 0)
        .map(([label, n, tint]) => (
          <span key={label} className={tint} data-count={label}>
            {n} {label}
          </span>
        ))}
      <span className="text-tertiary">of {s.total}</span>
    </p>
  );
}

// The chosen host's row, kept with the run it belongs to: a new run (maybe on fewer hosts) starts with none.
function useChosenHost(run: FollowedRun): [number | null, (index: number) => void] {
  const [chosen, setChosen] = useState<{ runId: string; index: number } | null>(null);
  const selected = chosen && chosen.runId === run.runId && chosen.index < run.hosts.length ? chosen.index : null;
  return [selected, (index) => setChosen({ runId: run.runId, index })];
}

export function RunView({ run, onCancel, onRunAgain, loadOutput, hostActions }: Props) {
  const [selected, setSelected] = useChosenHost(run);
  const [allHosts, setAllHosts] = useState(false);
  const liveOutput = useCallback((index: number) => worker.output(run.runId, index), [run.runId]);
  const output = useHostOutput(run, allHosts ? null : selected, loadOutput ?? liveOutput);
  return (
    <div className="flex shrink-0 flex-col gap-2" data-worker-run={run.runId}>
      <div className="flex items-center gap-3">
        <Summary run={run} />
        <div className="ml-auto flex gap-2">
          <label className="flex items-center gap-1 text-xs text-secondary">
            <input type="checkbox" checked={allHosts} onChange={(e) => setAllHosts(e.target.checked)} />
            All hosts&apos; output
          </label>
          {!run.finished && onCancel && (
            <button type="button" className={secondaryButton} onClick={onCancel}>
              <Square size={14} className="mr-1 inline" /> Cancel
            </button>
          )}
          {run.finished && onRunAgain && failedHosts(run.hosts).length > 0 && (
            <button type="button" className={secondaryButton} onClick={onRunAgain}>
              <RotateCcw size={14} className="mr-1 inline" /> Run again on failed
            </button>
          )}
        </div>
      </div>
      <RunHostTable run={run} selected={selected} onSelect={setSelected} />
      {allHosts && <AllOutput run={run} load={loadOutput ?? liveOutput} />}
      {!allHosts && selected !== null && (
        <HostOutputPanes
          index={selected}
          hostName={run.hosts[selected]?.name}
          output={output}
          hostActions={hostActions}
        />
      )}
    </div>
  );
}
