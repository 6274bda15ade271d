import type { ReactNode } from "react";
import { CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import type { CurrentMetrics } from "../../../lib/contract/records";
import { formatInsightBytes, formatInsightRate, type Sample, type Series } from "./rules";

const timeOfDay = (ms: number) => new Date(ms).toLocaleTimeString();
const tick = { fontSize: 10 };
const percent = (v: unknown) => `${Number(v).toFixed(1)}%`;

function ChartCard({
  title,
  value,
  detail,
  children,
}: {
  title: string;
  value?: ReactNode;
  detail?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="rounded-lg border border-default bg-primary p-4" aria-label={title}>
      <div className="mb-2 flex items-baseline justify-between gap-2">
        <h3 className="text-sm font-semibold">{title}</h3>
        {value}
      </div>
      {detail}
      <div style={{ width: "100%", height: 150 }}>
        <ResponsiveContainer width="100%" height={150}>
          {children as React.ReactElement}
        </ResponsiveContainer>
      </div>
    </section>
  );
}

function grid() {
  return <CartesianGrid strokeDasharray="3 3" stroke="var(--border-default, #888)" strokeOpacity={0.3} />;
}

function PercentChart({ data, accent, name }: { data: Sample[]; accent: string; name: string }) {
  return (
    <LineChart data={data}>
      {grid()}
      <XAxis dataKey="timestamp" tickFormatter={timeOfDay} tick={tick} />
      <YAxis domain={[0, 100]} tick={tick} />
      <Tooltip labelFormatter={(l) => timeOfDay(Number(l))} formatter={(v) => [percent(v), name]} />
      <Line
        type="monotone"
        dataKey="value"
        name={name}
        stroke={accent}
        strokeWidth={2}
        dot={false}
        isAnimationActive={false}
      />
    </LineChart>
  );
}

function UsedOfTotal({ used, total }: { used: number; total: number }) {
  return (
    <p className="mb-1 text-xs text-tertiary">
      {formatInsightBytes(used)} / {formatInsightBytes(total)}
    </p>
  );
}

function NetworkChart({ series, accent }: { series: Series; accent: string }) {
  const network = series.networkIn.map((s, i) => ({
    timestamp: s.timestamp,
    in: s.value,
    out: series.networkOut[i]?.value ?? 0,
  }));
  return (
    <LineChart data={network}>
      {grid()}
      <XAxis dataKey="timestamp" tickFormatter={timeOfDay} tick={tick} />
      <YAxis tickFormatter={(v) => formatInsightRate(Number(v))} tick={tick} width={80} />
      <Tooltip
        labelFormatter={(l) => timeOfDay(Number(l))}
        formatter={(v, name) => [formatInsightRate(Number(v)), name]}
      />
      <Line
        type="monotone"
        dataKey="in"
        name="Download"
        stroke="#10b981"
        strokeWidth={2}
        dot={false}
        isAnimationActive={false}
      />
      <Line
        type="monotone"
        dataKey="out"
        name="Upload"
        stroke={accent}
        strokeWidth={2}
        dot={false}
        isAnimationActive={false}
      />
    </LineChart>
  );
}

function NetworkRates({ metrics, accent }: { metrics: CurrentMetrics; accent: string }) {
  return (
    <span className="text-xs">
      <span style={{ color: "#10b981" }} data-rate-in={metrics.network_in_rate}>
        ↓ {formatInsightRate(metrics.network_in_rate)}
      </span>{" "}
      <span style={{ color: accent }} data-rate-out={metrics.network_out_rate}>
        ↑ {formatInsightRate(metrics.network_out_rate)}
      </span>
    </span>
  );
}

export default function MetricsCharts({
  series,
  metrics,
  accent,
}: {
  series: Series;
  metrics: CurrentMetrics | null;
  accent: string;
}) {
  const big = (text: string) => (
    <span data-current className="text-xl font-bold" style={{ color: accent }}>
      {text}
    </span>
  );
  return (
    <div className="grid grid-cols-1 gap-4 lg:grid-cols-2" data-samples={series.cpu.length}>
      <ChartCard title="CPU Usage" value={metrics && big(`${metrics.cpu_percent.toFixed(1)}%`)}>
        <PercentChart data={series.cpu} accent={accent} name="CPU" />
      </ChartCard>
      <ChartCard
        title="Memory Usage"
        value={metrics && big(`${metrics.memory_percent.toFixed(1)}%`)}
        detail={metrics && <UsedOfTotal used={metrics.memory_used} total={metrics.memory_total} />}
      >
        <PercentChart data={series.memory} accent={accent} name="Memory" />
      </ChartCard>
      <ChartCard
        title="Swap Usage"
        value={metrics && big(`${metrics.swap_percent.toFixed(1)}%`)}
        detail={metrics && <UsedOfTotal used={metrics.swap_used} total={metrics.swap_total} />}
      >
        <PercentChart data={series.swap} accent={accent} name="Swap" />
      </ChartCard>
      <ChartCard title="Network I/O" value={metrics && <NetworkRates metrics={metrics} accent={accent} />}>
        <NetworkChart series={series} accent={accent} />
      </ChartCard>
    </div>
  );
}
