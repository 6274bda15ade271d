import { LogOut, RefreshCw, WifiOff } from "lucide-react";
import { primaryButton } from "../../../components/ui";
import type { SessionEnd } from "./sessionEnd";
import { countdownText } from "./autoReconnect";
import { lostConnectionText, reconnectLabel, sessionEndText } from "./sessionEnd";
import type { useTerminalReconnect } from "./useTerminalReconnect";

// Over an ended session: how it ended, the way back, and where reconnecting by itself stands.
export function SessionEndPanel({
  exited,
  way,
  session,
}: {
  exited: SessionEnd | null;
  way: ReturnType<typeof useTerminalReconnect>;
  // What was lost, as the panel names it ("SSH" when not said).
  session?: string;
}) {
  const { reconnecting, reconnect, auto, autoReconnectOn } = way;
  const counting = !exited && way.counting;
  return (
    <div className="absolute inset-0 z-20 flex items-center justify-center">
      <div
        role="alert"
        data-session-end={exited ? "exited" : "lost"}
        className="max-w-sm rounded-2xl border border-default bg-primary p-6 text-center shadow-theme-lg"
      >
        <div
          className={`mx-auto mb-3 flex h-12 w-12 items-center justify-center rounded-full ${exited ? "bg-tertiary text-secondary" : "bg-red-500/10 text-red-500"}`}
        >
          {exited ? <LogOut size={24} /> : <WifiOff size={24} />}
        </div>
        <h3 className="text-lg font-semibold text-primary">{exited ? "Session Ended" : "Connection Lost"}</h3>
        <p className="mt-1 text-sm text-secondary">
          {exited
            ? sessionEndText(exited)
            : lostConnectionText({
                reconnecting,
                trying: auto.trying,
                counting,
                autoReconnectOn,
                stopped: auto.stopped,
                session,
              })}
        </p>
        {counting && (
          <p className="mt-2 text-sm text-primary" data-reconnect-in={auto.secondsLeft ?? undefined}>
            {countdownText(auto.secondsLeft ?? 0, auto.attempt)}
          </p>
        )}
        {!exited && auto.stopped && (
          <p className="mt-2 text-xs text-red-500" role="status">
            Stopped reconnecting by itself: {auto.stopped}
          </p>
        )}
        <button
          type="button"
          disabled={reconnecting}
          onClick={() => (exited ? void reconnect() : auto.now())}
          className={`${primaryButton} mt-4`}
        >
          <RefreshCw size={16} className={reconnecting ? "animate-spin" : ""} />
          {reconnectLabel({ reconnecting, counting })}
        </button>
        {!reconnecting && <p className="mt-3 text-xs text-tertiary">Or close this tab and open a new terminal</p>}
      </div>
    </div>
  );
}
