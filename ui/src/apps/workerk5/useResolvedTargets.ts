import { useEffect, useState } from "react";
import { worker } from "../../lib/api/worker";
import type { WorkerTarget, WorkerTargets } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";

const chosen = (t: WorkerTargets) => t.serverIds.length + t.folderIds.length + t.labels.length > 0;

// The targets a selection comes to, with those the run cannot reach named; re-read as the selection changes.
export function useResolvedTargets(targets: WorkerTargets): { list: WorkerTarget[]; error: string | null } {
  const [state, setState] = useState<{ list: WorkerTarget[]; error: string | null }>({ list: [], error: null });
  useEffect(() => {
    if (!chosen(targets)) return;
    let live = true;
    worker
      .resolveTargets(targets)
      .then((list) => live && setState({ list, error: null }))
      .catch((e) => live && setState({ list: [], error: errorText(e) }));
    return () => {
      live = false;
    };
  }, [targets]);
  return chosen(targets) ? state : { list: [], error: null };
}
