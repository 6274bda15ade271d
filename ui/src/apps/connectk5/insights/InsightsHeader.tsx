import { Activity } from "lucide-react";
import { REFRESH_INTERVALS } from "./rules";

export type InsightsTab = "overview" | "services" | "network";
const TABS: { key: InsightsTab; label: string }[] = [
  { key: "overview", label: "Overview" },
  { key: "services", label: "Services" },
  { key: "network", label: "Network" },
];

// The dashboard's title, its tabs and the refresh interval.
export function InsightsHeader({
  tab,
  onTab,
  intervalMs,
  onInterval,
  accent,
}: {
  tab: InsightsTab;
  onTab: (tab: InsightsTab) => void;
  intervalMs: number;
  onInterval: (ms: number) => void;
  accent: string;
}) {
  return (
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
            onClick={() => onTab(t.key)}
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
          onChange={(e) => onInterval(Number(e.target.value))}
        >
          {REFRESH_INTERVALS.map((ms) => (
            <option key={ms} value={ms}>
              {ms / 1000}s
            </option>
          ))}
        </select>
      </label>
    </header>
  );
}
