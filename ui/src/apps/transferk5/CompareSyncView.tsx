import { useCallback, useEffect, useMemo, useState } from "react";
import { useLatest } from "../../hooks/useLatest";
import { ErrorBox, fieldClass, labelClass, primaryButton, secondaryButton } from "../../components/ui";
import type { FolderCompareResult, FolderSide, SyncDirection, SyncPair } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { formatBytes } from "../../lib/format";
import { actionText, parsePair, summaryRows, type PairSettings } from "../../lib/folderSync";
import { useAppStore } from "../../store/appStore";
import {
  compareCountsText,
  compareFolders,
  deletePair,
  listPairs,
  runPair,
  runSync,
  savePair,
} from "../../store/folderSync";
import { BrowseButton } from "./FolderPicker";

const DIRECTIONS: { key: SyncDirection; label: string }[] = [
  { key: "left_to_right", label: "Mirror left → right" },
  { key: "right_to_left", label: "Mirror right → left" },
  { key: "both", label: "Both ways (newer wins)" },
];

function SidePicker({
  label,
  side,
  servers,
  onChange,
}: {
  label: string;
  side: FolderSide;
  servers: { id: string; name: string }[];
  onChange: (side: FolderSide) => void;
}) {
  return (
    <fieldset className="flex-1 space-y-2" data-side={label.toLowerCase()}>
      <legend className={labelClass}>{label}</legend>
      <select
        className={fieldClass}
        aria-label={`${label} location`}
        value={side.serverId ?? ""}
        onChange={(e) => onChange({ ...side, serverId: e.target.value || null })}
      >
        <option value="">This computer</option>
        {servers.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
      <div className="flex gap-2">
        <input
          className={fieldClass}
          aria-label={`${label} folder`}
          placeholder="/path/to/folder or ~/folder"
          value={side.path}
          onChange={(e) => onChange({ ...side, path: e.target.value })}
        />
        <BrowseButton label={label} serverId={side.serverId} onPick={(path) => onChange({ ...side, path })} />
      </div>
    </fieldset>
  );
}

function Preview({ result }: { result: FolderCompareResult }) {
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

function PairList({
  pairs,
  onRun,
  onDelete,
}: {
  pairs: SyncPair[];
  onRun: (p: SyncPair) => void;
  onDelete: (p: SyncPair) => void;
}) {
  if (pairs.length === 0) return <p className="text-sm text-tertiary">No saved pairs yet.</p>;
  return (
    <ul className="space-y-1 text-sm" data-sync-pairs>
      {pairs.map((p) => {
        const every = parsePair(p.pair)?.intervalMinutes ?? 0;
        return (
          <li key={p.id} className="flex items-center gap-2">
            <span className="flex-1 truncate">
              {p.name}
              {every > 0 && <span className="ml-2 text-tertiary">every {every} min</span>}
            </span>
            <button type="button" className={secondaryButton} onClick={() => onRun(p)}>
              Run
            </button>
            <button type="button" className={secondaryButton} onClick={() => onDelete(p)}>
              Delete
            </button>
          </li>
        );
      })}
    </ul>
  );
}

// The "Compare & Sync" section of Transfer-K5: two folders compared, the plan previewed, then run as a
// transfer of the queue; the settings can be kept as a pair that runs again in one action or on a schedule.
export function CompareSyncView() {
  const servers = useAppStore((s) => s.servers);
  const serverNames = useMemo(() => Object.fromEntries(servers.map((s) => [s.id, s.name])), [servers]);
  const [left, setLeft] = useState<FolderSide>({ serverId: null, path: "" });
  const [right, setRight] = useState<FolderSide>({ serverId: null, path: "" });
  const [direction, setDirection] = useState<SyncDirection>("left_to_right");
  const [deletes, setDeletes] = useState(false);
  const [contentCheck, setContentCheck] = useState(false);
  const [tolerance, setTolerance] = useState(2);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [compared, setCompared] = useState<{ id: string; result: FolderCompareResult } | null>(null);
  const [pairs, setPairs] = useState<SyncPair[]>([]);
  const [pairName, setPairName] = useState("");
  const [interval, setIntervalMinutes] = useState(0);

  const settings: PairSettings = {
    left,
    right,
    direction,
    deletes: direction !== "both" && deletes,
    contentCheck,
    toleranceSeconds: tolerance,
    intervalMinutes: interval,
  };
  const reloadPairs = useCallback(() => {
    listPairs().then(setPairs, () => undefined);
  }, []);
  useEffect(reloadPairs, [reloadPairs]);

  const compare = async () => {
    setBusy("Comparing…");
    setError("");
    setCompared(null);
    try {
      setCompared(await compareFolders(settings, (counts) => setBusy(`Comparing… ${compareCountsText(counts)}`)));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const sync = async () => {
    if (!compared) return;
    setBusy("Synchronising…");
    const done = await runSync(compared.id, settings, compared.result.plan.copy_bytes, serverNames);
    setBusy(null);
    setCompared(null);
    if (done) await compare();
  };
  const ready = left.path.trim() !== "" && right.path.trim() !== "" && busy === null;
  // A plan on screen follows the Delete tick and the direction at once: compared again with them.
  const compareAgain = useLatest(() => {
    if (compared) void compare();
  });
  useEffect(() => compareAgain.current(), [deletes, direction, compareAgain]);

  return (
    <div className="mx-auto w-full max-w-4xl space-y-6 p-6" data-compare-sync>
      <div className="flex gap-4">
        <SidePicker label="Left" side={left} servers={servers} onChange={setLeft} />
        <SidePicker label="Right" side={right} servers={servers} onChange={setRight} />
      </div>
      <div className="flex flex-wrap items-center gap-4 text-sm">
        <select
          className="input px-3 py-2 text-sm"
          aria-label="Direction"
          value={direction}
          onChange={(e) => setDirection(e.target.value as SyncDirection)}
        >
          {DIRECTIONS.map((d) => (
            <option key={d.key} value={d.key}>
              {d.label}
            </option>
          ))}
        </select>
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            checked={direction !== "both" && deletes}
            disabled={direction === "both"}
            onChange={(e) => setDeletes(e.target.checked)}
          />
          Delete what the other side does not have
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={contentCheck} onChange={(e) => setContentCheck(e.target.checked)} />
          Compare contents (SHA-256)
        </label>
        <label className="flex items-center gap-2">
          Time tolerance
          <input
            type="number"
            min={0}
            className="input w-16 px-2 py-1 text-sm"
            aria-label="Time tolerance in seconds"
            value={tolerance}
            onChange={(e) => setTolerance(Math.max(0, Number(e.target.value) || 0))}
          />
          s
        </label>
      </div>
      <div className="flex gap-2">
        <button type="button" className={primaryButton} disabled={!ready} onClick={() => void compare()}>
          Compare
        </button>
        <button
          type="button"
          className={primaryButton}
          disabled={!compared || compared.result.plan.actions.length === 0 || busy !== null}
          onClick={() => void sync()}
        >
          Synchronise
        </button>
        {busy && (
          <span className="self-center text-sm text-secondary" data-compare-busy>
            {busy}
          </span>
        )}
      </div>
      <ErrorBox message={error} />
      {compared && <Preview result={compared.result} />}
      <section className="space-y-2 border-t border-default pt-4">
        <h2 className="text-sm font-semibold">Saved pairs</h2>
        <div className="flex items-center gap-2 text-sm">
          <input
            className="input flex-1 px-3 py-2 text-sm"
            aria-label="Pair name"
            placeholder="Name of this pair"
            value={pairName}
            onChange={(e) => setPairName(e.target.value)}
          />
          <label className="flex items-center gap-2">
            Every
            <input
              type="number"
              min={0}
              className="input w-16 px-2 py-1 text-sm"
              aria-label="Run every (minutes)"
              value={interval}
              onChange={(e) => setIntervalMinutes(Math.max(0, Number(e.target.value) || 0))}
            />
            min
          </label>
          <button
            type="button"
            className={secondaryButton}
            disabled={!ready || pairName.trim() === ""}
            onClick={() => void savePair(pairName.trim(), settings).then(reloadPairs)}
          >
            Save pair
          </button>
        </div>
        <PairList
          pairs={pairs}
          onRun={(p) => {
            const s = parsePair(p.pair);
            if (s) void runPair(p, s, serverNames);
          }}
          onDelete={(p) => void deletePair(p).then(reloadPairs)}
        />
      </section>
    </div>
  );
}
