import { useEffect, useRef, useState } from "react";
import { insights } from "../../../lib/api/remote";
import type { StatusSample } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { pairs, STATUS_FOLLOW_UP_MS, STATUS_REFRESH_MS } from "./statusStrip";

interface StripState {
  previous: StatusSample | null;
  latest: StatusSample | null;
  // Why the host's figures cannot be read; the strip stays hidden and asks no more until tried again.
  failure: string | null;
}

const EMPTY: StripState = { previous: null, latest: null, failure: null };

// The latest samples of a terminal's session, one at a time on a chain of timers while `active` (shown,
// connected, wanted) and the page is visible; stopped when it is not, and at the first failure.
export function useStatusStrip(sessionId: string, active: boolean) {
  const [state, setState] = useState<StripState & { sessionId: string }>({ ...EMPTY, sessionId });
  if (state.sessionId !== sessionId) setState({ ...EMPTY, sessionId });
  // The last sample taken, to pair the next one with (the state's may be a render behind).
  const latest = useRef<{ sessionId: string; sample: StatusSample } | null>(null);
  const failed = state.sessionId === sessionId && state.failure !== null;

  useEffect(() => {
    if (!active || failed) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A sample that pairs with none is followed up soon, once: a host whose clock stands still waits as usual.
    let followedUp = false;
    const later = (ms: number) => {
      timer = setTimeout(() => void tick(), ms);
    };
    const tick = async () => {
      if (document.hidden) return later(STATUS_REFRESH_MS);
      try {
        const sample = await insights.statusSample(sessionId);
        if (!live) return;
        const last = latest.current?.sessionId === sessionId ? latest.current.sample : null;
        const previous = pairs(last, sample) ? last : null;
        latest.current = { sessionId, sample };
        setState({ sessionId, previous, latest: sample, failure: null });
        followedUp = !previous && !followedUp;
        later(followedUp ? STATUS_FOLLOW_UP_MS : STATUS_REFRESH_MS);
      } catch (e) {
        if (live) setState((s) => ({ ...s, failure: errorText(e) }));
      }
    };
    void tick();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [sessionId, active, failed]);

  const retry = () => setState((s) => ({ ...s, failure: null }));
  return { previous: state.previous, latest: state.latest, failure: state.failure, retry };
}
