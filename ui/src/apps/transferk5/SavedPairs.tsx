import { useCallback, useEffect, useState } from "react";
import { secondaryButton } from "../../components/ui";
import type { SyncPair } from "../../lib/contract/records";
import { parsePair, type PairSettings } from "../../lib/folderSync";
import { deletePair, listPairs, runPair, savePair } from "../../store/folderSync";

// The pairs kept in the profile: the settings on screen saved by name (run on a schedule when given one),
// each run again or deleted.
export function SavedPairs({
  settings,
  ready,
  serverNames,
  onInterval,
}: {
  settings: PairSettings;
  ready: boolean;
  serverNames: Record<string, string>;
  onInterval: (minutes: number) => void;
}) {
  const [pairs, setPairs] = useState<SyncPair[]>([]);
  const [pairName, setPairName] = useState("");
  const reloadPairs = useCallback(() => {
    listPairs().then(setPairs, () => undefined);
  }, []);
  useEffect(reloadPairs, [reloadPairs]);
  return (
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
            value={settings.intervalMinutes}
            onChange={(e) => onInterval(Math.max(0, Number(e.target.value) || 0))}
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
