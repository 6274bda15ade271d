import { useCallback, useEffect, useRef, useState } from "react";
import { insights, ssh } from "../../../lib/api/remote";
import type { CurrentMetrics, OsType, SystemInfo } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import { noteSessionLost, reconnectInsights, sessionLost } from "../../../store/reconnect";
import { useAutoReconnect, type AutoReconnect } from "../terminal/useAutoReconnect";
import {
  appendMetrics,
  cacheKeys,
  emptySeries,
  isConnectionLoss,
  MAX_RECONNECT_ATTEMPTS,
  osDisplayName,
  readCachedInfo,
  RECONNECT_DELAY_MS,
  type Series,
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

export interface MetricsPoll {
  metrics: CurrentMetrics | null;
  series: Series;
  connected: boolean;
  reconnecting: boolean;
  connectionError: string | null;
  attempts: number;
  retry: () => void;
}

// Live figures every interval while the page is visible; a lost connection is tried again three times,
// 5 s apart, then waits for the user.
export function useMetricsPoll(sessionId: string, enabled: boolean, intervalMs: number): MetricsPoll {
  const [metrics, setMetrics] = useState<CurrentMetrics | null>(null);
  const [series, setSeries] = useState<Series>(emptySeries);
  const [connected, setConnected] = useState(true);
  const [reconnecting, setReconnecting] = useState(false);
  const [connectionError, setConnectionError] = useState<string | null>(null);
  const [attempts, setAttempts] = useState(0);
  const reconnectTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);
  const [seenSession, setSeenSession] = useState(sessionId);
  if (seenSession !== sessionId) {
    // A new session (the tab reconnected) polls afresh.
    setSeenSession(sessionId);
    setMetrics(null);
    setSeries(emptySeries());
    setConnected(true);
    setReconnecting(false);
    setConnectionError(null);
    setAttempts(0);
  }

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (reconnectTimer.current) clearTimeout(reconnectTimer.current);
      reconnectTimer.current = null;
    };
  }, [sessionId]);

  const attempt = useCallback(
    (first: number) => {
      const tryAgain = (n: number) => {
        setAttempts(n);
        setReconnecting(true);
        reconnectTimer.current = setTimeout(async () => {
          reconnectTimer.current = null;
          try {
            await insights.currentMetrics(sessionId);
            if (!alive.current) return;
            setConnected(true);
            setConnectionError(null);
            setReconnecting(false);
            setAttempts(0);
          } catch {
            if (!alive.current) return;
            if (n < MAX_RECONNECT_ATTEMPTS) tryAgain(n + 1);
            else setReconnecting(false);
          }
        }, RECONNECT_DELAY_MS);
      };
      tryAgain(first);
    },
    [sessionId],
  );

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
        if (!live) return;
        setMetrics(answer);
        setSeries((s) => appendMetrics(s, answer, Date.now()));
        setConnectionError(null);
        setReconnecting(false);
      } catch (e) {
        const text = errorText(e);
        if (!live || !isConnectionLoss(text)) return;
        live = false;
        setConnected(false);
        setConnectionError(text);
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

  const retry = useCallback(() => {
    setAttempts(0);
    setReconnecting(true);
    setConnected(true);
  }, []);

  return { metrics, series, connected, reconnecting, connectionError, attempts, retry };
}

// The tab's session ended (its connection dropped): the tab connects again as a terminal does, by itself after
// growing pauses unless the preference turns that off. Null while the session lives.
export function useInsightsReconnect(workspaceId: string, tabId: string, sessionId: string): AutoReconnect | null {
  const [lostSession, setLostSession] = useState(() => (sessionLost(sessionId) ? sessionId : null));
  useEffect(
    () =>
      ssh.onStatus(sessionId, () => {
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
