import type { FolderCompareResult } from "../../lib/contract/records";
import { actionText, summaryRows } from "../../lib/folderSync";
import { formatBytes } from "../../lib/format";

// A comparison's counts by state, the plan it makes and what it leaves alone, and why.
export function ComparePreview({ result }: { result: FolderCompareResult }) {
  const rows = summaryRows(result.comparison);
  const { actions, left_alone: alone } = result.plan;
  return (
    <div className="space-y-4" data-compare-result>
      <table className="w-full text-sm" data-compare-summary>
        <tbody>
          {rows.map((r) => (
            <tr key={r.state} data-state={r.state}>
              <td className="py-0.5 text-secondary">{r.label}</td>
              <td className="py-0.5 text-right tabular-nums">{r.count}</td>
              <td className="py-0.5 text-right tabular-nums text-tertiary">{formatBytes(r.bytes)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div>
        <h3 className="mb-1 text-sm font-semibold">
          {actions.length === 0 ? "Nothing to do: the folders are in step" : `${actions.length} to do`}
        </h3>
        <ul className="max-h-64 overflow-auto text-sm" data-sync-preview>
          {actions.map((a) => (
            <li key={`${a.op}:${a.to}:${a.path}`} className={a.op === "delete" ? "text-red-600 dark:text-red-400" : ""}>
              {actionText(a)}
            </li>
          ))}
        </ul>
      </div>
      {alone.length > 0 && (
        <details className="text-sm">
          <summary className="cursor-pointer text-secondary">{alone.length} left alone</summary>
          <ul className="max-h-40 overflow-auto text-tertiary">
            {alone.map((a) => (
              <li key={a.path}>
                {a.path}: {a.why}
              </li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}
