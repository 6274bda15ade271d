import { useEffect, useState } from "react";
import { workerHistory } from "../../lib/api/worker";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";

// How much the history keeps, in MiB; set when the field is left.
export function HistoryLimit() {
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
