import type { CurrentMetrics } from "../../../lib/contract/records";
import { appendMetrics, emptySeries, type Series } from "./rules";

// What the metrics poll shows: the newest figures, their history, and how the connection to the host stands.
export interface MetricsPollState {
  metrics: CurrentMetrics | null;
  series: Series;
  connected: boolean;
  reconnecting: boolean;
  connectionError: string | null;
  attempts: number;
}

export type MetricsPollAction =
  | { type: "reset" }
  | { type: "fetched"; metrics: CurrentMetrics; at: number }
  | { type: "lost"; error: string }
  | { type: "trying"; attempt: number }
  | { type: "recovered" }
  | { type: "gaveUp" }
  | { type: "retry" };

export const freshMetricsPoll = (): MetricsPollState => ({
  metrics: null,
  series: emptySeries(),
  connected: true,
  reconnecting: false,
  connectionError: null,
  attempts: 0,
});

export function metricsPollReducer(state: MetricsPollState, action: MetricsPollAction): MetricsPollState {
  switch (action.type) {
    case "reset":
      return freshMetricsPoll();
    case "fetched":
      return {
        ...state,
        metrics: action.metrics,
        series: appendMetrics(state.series, action.metrics, action.at),
        connectionError: null,
        reconnecting: false,
      };
    // Polling stops until a try reaches the host again.
    case "lost":
      return { ...state, connected: false, connectionError: action.error };
    case "trying":
      return { ...state, attempts: action.attempt, reconnecting: true };
    case "recovered":
      return { ...state, connected: true, connectionError: null, reconnecting: false, attempts: 0 };
    // The tries ran out: the attempts stay counted, so the banner offers "Retry Connection".
    case "gaveUp":
      return { ...state, reconnecting: false };
    // The user's retry polls again at once; the lost connection's error shows until a fetch answers.
    case "retry":
      return { ...state, attempts: 0, reconnecting: true, connected: true };
  }
}
