import { Loader2 } from "lucide-react";
import { lazy, Suspense, useState } from "react";
import type { NetworkConnection, Service } from "../../../lib/contract/records";
import { ConnectionBanner, SessionLostBanner } from "./InsightsBanners";
import { InsightsHeader, type InsightsTab } from "./InsightsHeader";
import { InsightsStartGate } from "./InsightsStartGate";
import { NetworkTab } from "./NetworkTab";
import { SystemInfoCards } from "./OverviewTab";
import { DEFAULT_INTERVAL } from "./rules";
import { ServicesTab } from "./ServicesTab";
import { useAccentColor } from "./useAccent";
import { useInsightsReconnect, useInsightsStart, useMetricsPoll } from "./useInsights";

// The charting library is the heaviest part of the page; it loads with the first chart drawn.
const MetricsCharts = lazy(() => import("./MetricsCharts"));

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

  return (
    <InsightsStartGate start={start} lost={lost}>
      <div
        className="flex h-full flex-col overflow-hidden bg-secondary"
        aria-label="Server Insights"
        data-session-id={sessionId}
      >
        <InsightsHeader tab={tab} onTab={setTab} intervalMs={intervalMs} onInterval={setIntervalMs} accent={accent} />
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
    </InsightsStartGate>
  );
}
