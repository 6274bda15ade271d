import { useCallback, useEffect, useState } from "react";
import { readKey, writeKey } from "../lib/storage";

// A sub-application sidebar's two tabs (its list, and the open sessions), remembered under `storageKey`.
// Opening or closing a workspace while some are open brings the Sessions tab forward; at mount too.
export function useSidebarTab<List extends string>(storageKey: string, list: List, openSessions: number) {
  type Tab = List | "sessions";
  const [tab, setTabState] = useState<Tab>(() => (readKey(storageKey) === "sessions" ? "sessions" : list));

  const setTab = useCallback(
    (next: Tab) => {
      writeKey(storageKey, next);
      setTabState(next);
    },
    [storageKey],
  );

  useEffect(() => {
    if (openSessions > 0) setTab("sessions");
  }, [openSessions, setTab]);

  return [tab, setTab] as const;
}
