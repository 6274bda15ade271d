import { useEffect } from "react";
import { duePairs } from "../../lib/folderSync";
import { useAppStore } from "../../store/appStore";
import { listPairs, runPair } from "../../store/folderSync";

const CHECK_EVERY = 30_000;

// Runs the saved sync pairs that have a schedule, while the app runs and the profile is open: each one again
// once its interval has passed since its last run (the first time, since the profile was opened).
export function SyncSchedule() {
  useEffect(() => {
    const since = Date.now();
    const lastRun: Record<string, number> = {};
    const running = new Set<string>();
    const check = async () => {
      const servers = Object.fromEntries(useAppStore.getState().servers.map((s) => [s.id, s.name]));
      let pairs;
      try {
        pairs = await listPairs();
      } catch {
        return;
      }
      for (const { pair, settings } of duePairs(pairs, lastRun, since, Date.now())) {
        if (running.has(pair.id)) continue;
        running.add(pair.id);
        lastRun[pair.id] = Date.now();
        void runPair(pair, settings, servers).finally(() => running.delete(pair.id));
      }
    };
    const timer = window.setInterval(() => void check(), CHECK_EVERY);
    return () => window.clearInterval(timer);
  }, []);
  return null;
}
