import { useCallback, useEffect, useRef, useState } from "react";
import type { PortForward } from "../../../lib/contract/records";
import { useAppStore } from "../../../store/appStore";
import { loadForwards } from "../../../store/forwards";

export const POLL_MS = 5000;

const NONE: PortForward[] = [];

// A server's forwards, listed again every few seconds while shown; `loading` until the first answer for
// this server and session.
export function usePortForwards(serverId: string, sessionId: string) {
  const forwards = useAppStore((state) => state.portForwards[serverId]) ?? NONE;
  const [loading, setLoading] = useState(true);
  const firstLoad = useRef(true);

  const load = useCallback(
    () =>
      // Later polls fail quietly and keep the list.
      loadForwards(serverId, !firstLoad.current).finally(() => {
        firstLoad.current = false;
        setLoading(false);
      }),
    [serverId],
  );

  // Another server's or session's list shows loading until its first answer.
  const [shownFor, setShownFor] = useState(`${serverId}/${sessionId}`);
  if (shownFor !== `${serverId}/${sessionId}`) {
    setShownFor(`${serverId}/${sessionId}`);
    setLoading(true);
  }

  useEffect(() => {
    firstLoad.current = true;
    void load();
    const timer = setInterval(() => void load(), POLL_MS);
    return () => clearInterval(timer);
  }, [load, sessionId]);

  return { forwards, loading };
}
