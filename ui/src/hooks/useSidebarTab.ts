import { useEffect, useState } from "react";
import { readKey, writeKey } from "../lib/storage";

// A sub-application sidebar's two tabs (its list, and the open sessions), remembered under `storageKey`.
// Opening or closing a workspace while some are open brings the Sessions tab forward; at mount too.
export function useSidebarTab<List extends string>(storageKey: string, list: List, openSessions: number) {
  type Tab = List | "sessions";
  const [tab, setTab] = useState<Tab>(() =>
    openSessions > 0 || readKey(storageKey) === "sessions" ? "sessions" : list,
  );
  const [seenSessions, setSeenSessions] = useState(openSessions);
  if (seenSessions !== openSessions) {
    setSeenSessions(openSessions);
    if (openSessions > 0) setTab("sessions");
  }

  useEffect(() => writeKey(storageKey, tab), [storageKey, tab]);

  return [tab, setTab] as const;
}
