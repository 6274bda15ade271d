import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { insights, ssh } from "../../../lib/api/remote";
import type { OsType, SystemInfo } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import { noteSessionLost, reconnectInsights, sessionLost } from "../../../store/reconnect";
import { useAutoReconnect, type AutoReconnect } from "../terminal/useAutoReconnect";
import {
  freshMetricsPoll,
  type MetricsPollAction,
  metricsPollReducer,
  type MetricsPollState,
} from "./metricsPollState";
import {
  cacheKeys,
  isConnectionLoss,
  MAX_RECONNECT_ATTEMPTS,
  osDisplayName,
  readCachedInfo,
  RECONNECT_DELAY_MS,
} from "./rules";

const FIRST_FETCH_MS = 100;

// The first stage: the OS check and the system facts, side by side. Closing forgets the cached facts.
interface StartState {
  sessionId: string;
  osType: OsType | null;
  supported: boolean;
  systemInfo: SystemInfo | null;
  loading: boolean;
  error: string | null;
}

function startFor(sessionId: string): StartState {
  const cached = readCachedInfo<SystemInfo>(sessionStorage, sessionId, Date.now());
  return { sessionId, osType: null, supported: true, systemInfo: cached, loading: !cached, error: null };
}

export function useInsightsStart(sessionId: string) {
  const [state, setState] = useState(() => startFor(sessionId));
  // Another session starts over (during render, so the old session's facts never show under the new one).
  if (state.sessionId !== sessionId) setState(startFor(sessionId));

  useEffect(() => {
    let live = true;
    const patch = (changes: Partial<StartState>) => {
      if (live) setState((s) => ({ ...s, ...changes }));
    };
    const fail = (text: string) => patch({ error: text, loading: false });

    insights.osSupport(sessionId).then(
      (os) => {
        patch({ osType: os });
        if (os.type === "Unsupported") {
          patch({ supported: false });
          fail(`Unsupported operating system: ${osDisplayName(os)}`);
        }
      },
      (e) => fail(`Failed to detect OS: ${errorText(e)}`),
    );

    const keys = cacheKeys(sessionId);
    if (!readCachedInfo<SystemInfo>(sessionStorage, sessionId, Date.now())) {
      insights.systemInfo(sessionId).then(
        (info) => {
          if (!live) return;
          sessionStorage.setItem(keys.info, JSON.stringify(info));
          sessionStorage.setItem(keys.time, String(Date.now()));
          patch({ systemInfo: info, loading: false });
        },
        (e) => fail(`Failed to load system info: ${errorText(e)}`),
      );
    }
    return () => {
      live = false;
      sessionStorage.removeItem(keys.info);
      sessionStorage.removeItem(keys.time);
    };
  }, [sessionId]);

  const { osType, supported, systemInfo, loading, error } = state;
  return { osType, supported, systemInfo, loading, error };
}

// Tries the host again after a lost connection, RECONNECT_DELAY_MS apart, until one answers or
// MAX_RECONNECT_ATTEMPTS have failed. A new session drops the pending try.
function useReconnectAttempts(sessionId: string, dispatch: (action: MetricsPollAction) => void) {
  const reconnectTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (reconnectTimer.current) clearTimeout(reconnectTimer.current);
      reconnectTimer.current = null;
    };
  }, [sessionId]);

  return useCallback(
    (first: number) => {
      const tryAgain = (n: number) => {
        dispatch({ type: "trying", attempt: n });
        reconnectTimer.current = setTimeout(async () => {
          reconnectTimer.current = null;
          try {
            await insights.currentMetrics(sessionId);
            if (alive.current) dispatch({ type: "recovered" });
          } catch {
            if (!alive.current) return;
            if (n < MAX_RECONNECT_ATTEMPTS) tryAgain(n + 1);
            else dispatch({ type: "gaveUp" });
          }
        }, RECONNECT_DELAY_MS);
      };
      tryAgain(first);
    },
    [sessionId, dispatch],
  );
}

export interface MetricsPoll extends MetricsPollState {
  retry: () => void;
}

// Live figures every interval while the page is visible; a lost connection is tried again three times,
// 5 s apart, then waits for the user.
export function useMetricsPoll(sessionId: string, enabled: boolean, intervalMs: number): MetricsPoll {
  const [state, dispatch] = useReducer(metricsPollReducer, undefined, freshMetricsPoll);
  const [seenSession, setSeenSession] = useState(sessionId);
  if (seenSession !== sessionId) {
    // A new session (the tab reconnected) polls afresh.
    setSeenSession(sessionId);
    dispatch({ type: "reset" });
  }
  const attempt = useReconnectAttempts(sessionId, dispatch);
  const { connected } = state;

  useEffect(() => {
    if (!enabled || !connected) return;
    let live = true;
    // One fetch at a time: a slow server skips ticks instead of piling requests up.
    let inFlight = false;
    const fetchOnce = async () => {
      if (document.hidden || inFlight) return;
      inFlight = true;
      try {
        const answer = await insights.currentMetrics(sessionId);
        if (live) dispatch({ type: "fetched", metrics: answer, at: Date.now() });
      } catch (e) {
        const text = errorText(e);
        if (!live || !isConnectionLoss(text)) return;
        live = false;
        dispatch({ type: "lost", error: text });
        attempt(1);
      } finally {
        inFlight = false;
      }
    };
    const first = setTimeout(() => void fetchOnce(), FIRST_FETCH_MS);
    const timer = setInterval(() => void fetchOnce(), intervalMs);
    const onVisibility = () => {
      if (!document.hidden) void fetchOnce();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [sessionId, enabled, connected, intervalMs, attempt]);

  const retry = useCallback(() => dispatch({ type: "retry" }), []);
  return { ...state, retry };
}

// The tab's session ended (its connection dropped): the tab connects again as a terminal does, by itself after
// growing pauses unless the preference turns that off. Null while the session lives.
export function useInsightsReconnect(workspaceId: string, tabId: string, sessionId: string): AutoReconnect | null {
  const [lostSession, setLostSession] = useState(() => (sessionLost(sessionId) ? sessionId : null));
  useEffect(
    () =>
      ssh.onConnectionLost(sessionId, () => {
        noteSessionLost(sessionId);
        setLostSession(sessionId);
      }),
    [sessionId],
  );
  const lost = lostSession === sessionId;
  const enabled = useAppStore((state) => state.preferences.autoReconnect !== false);
  const auto = useAutoReconnect(lost, enabled, () => reconnectInsights(workspaceId, tabId));
  return lost ? auto : null;
}
