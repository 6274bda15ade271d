import { useCallback, useEffect, useState } from "react";
import { workerHistory } from "../../lib/api/worker";
import type { WorkerHistoryEntry } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";

const SEARCH_DELAY = 250;

// The runs whose label, command, host names or output hold the search, re-read as it changes.
export function useHistory(query: string, stamp: number): [WorkerHistoryEntry[], () => void] {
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
