import { CircleAlert, RefreshCw } from "lucide-react";
import { secondaryButton } from "../../../components/ui";
import { countdownText } from "../terminal/autoReconnect";
import type { AutoReconnect } from "../terminal/useAutoReconnect";
import { MAX_RECONNECT_ATTEMPTS } from "./rules";
import type { MetricsPoll } from "./useInsights";

// The metrics poll lost the host: it tries again, or offers to once the tries ran out.
export function ConnectionBanner({ poll }: { poll: MetricsPoll }) {
  if (poll.connected && !poll.connectionError) return null;
  return (
    <div
      role="status"
      aria-label="Connection"
      className="mb-4 flex items-center gap-3 rounded-lg border border-amber-500/40 bg-amber-500/10 p-3 text-sm"
    >
      <CircleAlert size={18} className="shrink-0 text-amber-500" />
      <div className="min-w-0 flex-1">
        {poll.reconnecting ? (
          <>
            <div className="font-semibold">Reconnecting...</div>
            <div>
              Attempting to reconnect ({poll.attempts}/{MAX_RECONNECT_ATTEMPTS})...
            </div>
          </>
        ) : (
          <>
            <div className="font-semibold">Connection Lost</div>
            <div className="break-words">{poll.connectionError || "Unable to communicate with the server"}</div>
          </>
        )}
      </div>
      {!poll.reconnecting && poll.attempts >= MAX_RECONNECT_ATTEMPTS && (
        <button type="button" className={secondaryButton} onClick={poll.retry}>
          Retry Connection
        </button>
      )}
    </div>
  );
}

// The tab's session ended: it counts down to its next try (or waits for the user), as a terminal does.
export function SessionLostBanner({ auto }: { auto: AutoReconnect }) {
  const counting = auto.secondsLeft !== null;
  return (
    <div
      role="status"
      aria-label="Connection"
      data-session-end="lost"
      className="mb-4 flex items-center gap-3 rounded-lg border border-amber-500/40 bg-amber-500/10 p-3 text-sm"
    >
      <CircleAlert size={18} className="shrink-0 text-amber-500" />
      <div className="min-w-0 flex-1">
        <div className="font-semibold">Connection Lost</div>
        {counting && (
          <div data-reconnect-in={auto.secondsLeft}>{countdownText(auto.secondsLeft ?? 0, auto.attempt)}</div>
        )}
        {auto.trying && <div>Reconnecting...</div>}
        {!counting && !auto.trying && !auto.stopped && <div>The SSH session has been disconnected.</div>}
        {auto.stopped && <div className="break-words">Stopped reconnecting by itself: {auto.stopped}</div>}
      </div>
      <button type="button" className={secondaryButton} onClick={auto.now} disabled={auto.trying}>
        <RefreshCw size={14} className={auto.trying ? "animate-spin" : ""} />
        {counting ? "Reconnect now" : "Reconnect"}
      </button>
    </div>
  );
}
