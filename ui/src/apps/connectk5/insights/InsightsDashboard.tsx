import { Activity, CircleAlert, Loader2, RefreshCw } from "lucide-react";
import { lazy, Suspense, useState } from "react";
import { secondaryButton } from "../../../components/ui";
import type { NetworkConnection, Service } from "../../../lib/contract/records";
import { NetworkTab } from "./NetworkTab";
import { SystemInfoCards } from "./OverviewTab";
import { DEFAULT_INTERVAL, isPermissionError, MAX_RECONNECT_ATTEMPTS, osDisplayName, REFRESH_INTERVALS } from "./rules";
import { ServicesTab } from "./ServicesTab";
import { useAccentColor } from "./useAccent";
import { countdownText } from "../terminal/autoReconnect";
import type { AutoReconnect } from "../terminal/useAutoReconnect";
import { useInsightsReconnect, useInsightsStart, useMetricsPoll, type MetricsPoll } from "./useInsights";

// The charting library is the heaviest part of the page; it loads with the first chart drawn.
const MetricsCharts = lazy(() => import("./MetricsCharts"));

type InsightsTab = "overview" | "services" | "network";
const TABS: { key: InsightsTab; label: string }[] = [
  { key: "overview", label: "Overview" },
  { key: "services", label: "Services" },
  { key: "network", label: "Network" },
];

function ConnectionBanner({ poll }: { poll: MetricsPoll }) {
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
function SessionLostBanner({ auto }: { auto: AutoReconnect }) {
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

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">{children}</div>;
}

export default function InsightsDashboard({
  sessionId,
  workspaceId,
  tabId,
}: {
  sessionId: string;
  workspaceId: string;
  tabId: string;
}) {
  const start = useInsightsStart(sessionId);
  const lost = useInsightsReconnect(workspaceId, tabId, sessionId);
  const [intervalMs, setIntervalMs] = useState(DEFAULT_INTERVAL);
  const [tab, setTab] = useState<InsightsTab>("overview");
  const [services, setServices] = useState<Service[]>([]);
  const [connections, setConnections] = useState<NetworkConnection[]>([]);
  const accent = useAccentColor();
  // Metrics wait for the OS answer, so an unsupported host is never asked for them.
  const poll = useMetricsPoll(sessionId, start.osType !== null && start.supported && !start.error && !lost, intervalMs);

  if (!start.supported && start.osType) {
    return (
      <Centered>
        <CircleAlert size={40} style={{ color: "#f59e0b" }} />
        <h2 className="text-lg font-semibold">Unsupported Operating System</h2>
        <p>Server insights are not available for {osDisplayName(start.osType)}.</p>
        <p className="text-sm text-tertiary">Supported systems: Ubuntu, Debian, Fedora, CentOS, Red Hat, Arch Linux</p>
      </Centered>
    );
  }
  if (start.loading) {
    return (
      <Centered>
        <Loader2 className="animate-spin text-tertiary" />
        <p className="text-sm text-tertiary">Loading server insights...</p>
      </Centered>
    );
  }
  if (start.error) {
    const permission = isPermissionError(start.error);
    return (
      <Centered>
        {lost && <SessionLostBanner auto={lost} />}
        <CircleAlert size={40} style={{ color: "#ef4444" }} />
        <h2 className="text-lg font-semibold">{permission ? "Permission Denied" : "Error"}</h2>
        <p className="max-w-xl break-words" data-insights-error>
          {start.error}
        </p>
        {permission && (
          <div className="max-w-xl rounded-lg border border-default bg-primary p-3 text-left text-sm">
            <p>
              <strong>Suggestion:</strong> Some system information requires elevated privileges.
            </p>
            <p>Try running commands with sudo or ensure your user has the necessary permissions.</p>
          </div>
        )}
      </Centered>
    );
  }

  return (
    <div
      className="flex h-full flex-col overflow-hidden bg-secondary"
      aria-label="Server Insights"
      data-session-id={sessionId}
    >
      <header className="flex items-center gap-2 border-b border-default px-5 pt-4">
        <Activity size={18} style={{ color: accent }} />
        <h2 className="mr-6 text-base font-semibold">Server Insights</h2>
        <div role="tablist" className="flex gap-1">
          {TABS.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={tab === t.key}
              className="-mb-px border-b-2 px-3 py-2.5 text-sm font-medium"
              style={tab === t.key ? { color: accent, borderColor: accent } : { borderColor: "transparent" }}
              onClick={() => setTab(t.key)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <label className="ml-auto flex items-center gap-2 pb-2 text-sm text-secondary">
          Refresh:
          <select
            id="insights-interval"
            className="input px-2 py-1 text-sm"
            value={intervalMs}
            onChange={(e) => setIntervalMs(Number(e.target.value))}
          >
            {REFRESH_INTERVALS.map((ms) => (
              <option key={ms} value={ms}>
                {ms / 1000}s
              </option>
            ))}
          </select>
        </label>
      </header>
      <div className="min-h-0 flex-1 overflow-auto p-5">
        {lost ? <SessionLostBanner auto={lost} /> : <ConnectionBanner poll={poll} />}
        {tab === "overview" && (
          <div className="flex flex-col gap-4">
            {start.systemInfo && <SystemInfoCards info={start.systemInfo} accent={accent} />}
            <Suspense
              fallback={
                <div className="flex justify-center p-6 text-tertiary">
                  <Loader2 className="animate-spin" />
                </div>
              }
            >
              <MetricsCharts series={poll.series} metrics={poll.metrics} accent={accent} />
            </Suspense>
          </div>
        )}
        {tab === "services" && (
          <ServicesTab sessionId={sessionId} services={services} setServices={setServices} accent={accent} />
        )}
        {tab === "network" && (
          <NetworkTab sessionId={sessionId} connections={connections} setConnections={setConnections} />
        )}
      </div>
    </div>
  );
}
