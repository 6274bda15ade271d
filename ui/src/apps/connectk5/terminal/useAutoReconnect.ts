import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "../../../hooks/useLatest";
import { shell } from "../../../lib/bridge";
import { endsAutoReconnect, reconnectPause } from "./autoReconnect";

export interface AutoReconnect {
  // Whole seconds until the next try while one is planned; null otherwise.
  secondsLeft: number | null;
  // Tries that have failed so far.
  attempt: number;
  // A try is under way.
  trying: boolean;
  // Why tries stopped (a failure no retry mends); null while they go on.
  stopped: string | null;
  // Tries at once ("Reconnect now").
  now: () => void;
}

// Retries a lost session by itself while `enabled`: after 1 s, doubling up to a minute, at once on a resume
// from suspend or a network coming back. `reconnect` answers null once connected, else the failure's text.
export function useAutoReconnect(
  lost: boolean,
  enabled: boolean,
  reconnect: () => Promise<string | null>,
): AutoReconnect {
  const [attempt, setAttempt] = useState(0);
  const [secondsLeft, setSecondsLeft] = useState<number | null>(null);
  const [trying, setTrying] = useState(false);
  const [stopped, setStopped] = useState<string | null>(null);
  const busy = useRef(false);
  const failures = useRef(0);
  const latest = useLatest(reconnect);

  const tryNow = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setTrying(true);
    setSecondsLeft(null);
    const error = await latest.current();
    busy.current = false;
    setTrying(false);
    if (error === null) {
      failures.current = 0;
      setAttempt(0);
      setStopped(null);
    } else if (endsAutoReconnect(error)) {
      setStopped(error);
    } else {
      failures.current += 1;
      setAttempt(failures.current);
    }
  }, [latest]);

  // A clock that plans the next try when none is planned, counts down to it and starts it.
  const waiting = lost && enabled && stopped === null;
  useEffect(() => {
    if (!waiting) return;
    let due: number | null = null;
    const tick = () => {
      if (busy.current) {
        due = null;
        return;
      }
      const now = Date.now();
      due ??= now + reconnectPause(failures.current);
      if (now < due) {
        setSecondsLeft(Math.ceil((due - now) / 1000));
        return;
      }
      due = null;
      void tryNow();
    };
    const first = setTimeout(tick, 0);
    const clock = setInterval(tick, 200);
    return () => {
      clearTimeout(first);
      clearInterval(clock);
    };
  }, [waiting, tryNow]);

  useEffect(() => {
    if (!waiting) return;
    return shell.app.onWoke(() => void tryNow());
  }, [waiting, tryNow]);

  return {
    secondsLeft: waiting && !trying ? secondsLeft : null,
    attempt,
    trying,
    stopped: lost ? stopped : null,
    now: () => void tryNow(),
  };
}
