import { useEffect, useState } from "react";
import { worker } from "../../lib/api/worker";
import { applyRunEvent, type FollowedRun } from "./runState";

// The run followed live: its start answer, then its events.
export function useFollowedRun(): [FollowedRun | null, (run: FollowedRun | null) => void] {
  const [run, setRun] = useState<FollowedRun | null>(null);
  useEffect(() => worker.onRun((event) => setRun((r) => (r ? applyRunEvent(r, event) : r))), []);
  return [run, setRun];
}
