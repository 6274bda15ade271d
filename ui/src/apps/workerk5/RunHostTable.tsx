import { plainErrorText } from "../../lib/errors";
import { durationText, STATE_LABEL, STATE_TINT, type FollowedRun } from "./runState";

interface Props {
  run: FollowedRun;
  selected: number | null;
  onSelect: (index: number) => void;
}

// A row per host of the run: how it stands, how it ended, how much it wrote; a row is chosen to see its output.
export function RunHostTable({ run, selected, onSelect }: Props) {
  return (
    <div className="max-h-72 min-h-24 overflow-auto rounded border border-default">
      <table className="w-full text-sm">
        <thead className="sticky top-0 bg-secondary text-left text-xs text-secondary">
          <tr>
            <th className="px-2 py-1">Host</th>
            <th className="px-2 py-1">State</th>
            <th className="px-2 py-1">Exit</th>
            <th className="px-2 py-1">Time</th>
            <th className="px-2 py-1">Output</th>
            <th className="px-2 py-1">Note</th>
          </tr>
        </thead>
        <tbody>
          {run.hosts.map((h) => (
            <tr
              key={h.index}
              data-host={h.name}
              data-state={h.state}
              aria-selected={selected === h.index}
              className={`cursor-pointer border-t border-default ${selected === h.index ? "bg-accent-light" : "hover:bg-secondary"}`}
              onClick={() => onSelect(h.index)}
            >
              <td className="px-2 py-1 font-medium">{h.name}</td>
              <td className={`px-2 py-1 ${STATE_TINT[h.state]}`}>{STATE_LABEL[h.state]}</td>
              <td className="px-2 py-1" data-exit>
                {h.exitStatus ?? ""}
              </td>
              <td className="px-2 py-1">{h.durationMs > 0 ? durationText(h.durationMs) : ""}</td>
              <td className="px-2 py-1 text-tertiary">
                {h.stdoutBytes + h.stderrBytes > 0 ? `${h.stdoutBytes + h.stderrBytes} B` : ""}
                {h.truncated ? " (truncated)" : ""}
              </td>
              <td className="truncate px-2 py-1 text-xs text-tertiary" title={h.error} data-note>
                {plainErrorText(h.error)}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
