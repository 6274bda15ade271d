import { useEffect, useState } from "react";
import type { WorkerHostOutput } from "../../lib/contract/records";
import type { FollowedRun } from "./runState";

// A host's output, fetched again whenever its byte counts move.
export function useHostOutput(
  run: FollowedRun,
  index: number | null,
  load: (index: number) => Promise<WorkerHostOutput>,
): WorkerHostOutput | null {
  const [output, setOutput] = useState<WorkerHostOutput | null>(null);
  const host = index === null ? null : run.hosts[index];
  const stamp = host ? `${host.stdoutBytes}/${host.stderrBytes}/${host.state}` : "";
  useEffect(() => {
    if (index === null) return;
    let live = true;
    load(index)
      .then((o) => live && setOutput(o))
      .catch(() => live && setOutput(null));
    return () => {
      live = false;
    };
  }, [run.runId, index, stamp, load]);
  return index === null ? null : output;
}

interface Props {
  index: number;
  hostName: string | undefined;
  output: WorkerHostOutput | null;
  hostActions?: (index: number, output: WorkerHostOutput | null) => React.ReactNode;
}

// The chosen host's standard output and error side by side, with what else can be done with them.
export function HostOutputPanes({ index, hostName, output, hostActions }: Props) {
  return (
    <div className="grid h-56 shrink-0 grid-cols-2 gap-2" aria-label="Host output">
      {(["stdout", "stderr"] as const).map((stream) => (
        <section key={stream} className="flex min-h-0 flex-col">
          <h3 className="text-xs font-medium text-secondary">
            {hostName}: {stream === "stdout" ? "standard output" : "standard error"}
            {output && ` (kept up to ${Math.round(output.boundBytes / 1024)} KiB)`}
          </h3>
          <pre
            data-output={stream}
            className="min-h-0 flex-1 overflow-auto rounded border border-default bg-secondary p-2 font-mono text-xs whitespace-pre-wrap"
          >
            {output?.[stream] ?? ""}
          </pre>
        </section>
      ))}
      {hostActions && <div className="col-span-2 flex gap-2">{hostActions(index, output)}</div>}
    </div>
  );
}
