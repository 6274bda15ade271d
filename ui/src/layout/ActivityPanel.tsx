import { useEffect, useState } from "react";
import { useLatest } from "../hooks/useLatest";
import { Activity, ArrowLeftRight, FileCode, Inbox, ScrollText, Trash2, X } from "lucide-react";
import { ExternalFilesPanel } from "./ExternalFilesPanel";
import { useAppStore } from "../store/appStore";
import { activeTransferCount } from "../store/slices/transfers";
import type { LogLevel } from "../store/types";
import { TransferList } from "./TransferList";

type Tab = "transfers" | "logs" | "external";
type LogFilter = "all" | LogLevel;

const FILTERS: [LogFilter, string][] = [
  ["all", "All"],
  ["info", "Info"],
  ["success", "Success"],
  ["warning", "Warning"],
  ["error", "Error"],
];

const LEVEL_TONE: Record<LogLevel, string> = {
  info: "text-blue-500",
  success: "text-green-500",
  warning: "text-yellow-500",
  error: "text-red-500",
};

function Empty({ icon: Icon, text }: { icon: typeof Inbox; text: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 py-12 text-tertiary">
      <Icon size={36} strokeWidth={1.5} />
      <p className="text-sm">{text}</p>
    </div>
  );
}

function LogsView({ filter, onFilter }: { filter: LogFilter; onFilter: (filter: LogFilter) => void }) {
  const logs = useAppStore((state) => state.logs);
  const clearLogs = useAppStore((state) => state.clearLogs);
  const shown = filter === "all" ? logs : logs.filter((entry) => entry.level === filter);
  return (
    <div className="flex h-full flex-col">
      <div className="mb-3 flex items-center gap-2">
        <label htmlFor="log-filter" className="text-sm text-secondary">
          Filter:
        </label>
        <select
          id="log-filter"
          value={filter}
          onChange={(event) => onFilter(event.target.value as LogFilter)}
          className="input px-2 py-1 text-sm"
        >
          {FILTERS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <button
          type="button"
          onClick={clearLogs}
          className="ml-auto flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-sm text-secondary hover:bg-hover hover:text-primary"
        >
          <Trash2 size={14} /> Clear Logs
        </button>
      </div>
      {shown.length === 0 ? (
        <Empty icon={ScrollText} text="No logs" />
      ) : (
        <ol className="scrollbar-thin min-h-0 flex-1 space-y-0.5 overflow-y-auto rounded-lg bg-secondary p-3 font-mono text-xs">
          {shown.map((entry) => (
            <li key={entry.id} className="flex gap-2 break-words">
              <span className="shrink-0 text-tertiary">{entry.timestamp.toLocaleTimeString()}</span>
              <span className={`shrink-0 font-semibold ${LEVEL_TONE[entry.level]}`}>[{entry.level.toUpperCase()}]</span>
              <span className="min-w-0 whitespace-pre-wrap text-primary">{entry.message}</span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

type TabEntry = [Tab, string, typeof Inbox, number];

function ActivityTabs({ tabs, tab, onTab }: { tabs: TabEntry[]; tab: Tab; onTab: (tab: Tab) => void }) {
  return (
    <div role="tablist" className="flex gap-1 border-b border-default px-5 py-2">
      {tabs.map(([key, label, Icon, count]) => (
        <button
          key={key}
          type="button"
          role="tab"
          aria-selected={tab === key}
          onClick={() => onTab(key)}
          className={`flex items-center gap-2 rounded-lg px-3 py-1.5 text-sm font-medium transition ${
            tab === key ? "bg-accent text-white" : "text-secondary hover:bg-hover hover:text-primary"
          }`}
        >
          <Icon size={14} />
          {label}
          {count > 0 && (
            <span className={`rounded-full px-1.5 text-xs ${tab === key ? "bg-white/25" : "bg-tertiary"}`}>
              {count}
            </span>
          )}
        </button>
      ))}
    </div>
  );
}

export function ActivityPanel({ visible, onClose }: { visible: boolean; onClose: () => void }) {
  const [tab, setTab] = useState<Tab>("transfers");
  const [filter, setFilter] = useState<LogFilter>("all");
  const transfers = useAppStore((state) => state.transfers);
  const activeTransfers = useAppStore(activeTransferCount);
  const logCount = useAppStore((state) => state.logs.length);
  const activeWorkspaceId = useAppStore((state) => state.activeWorkspaceId);
  const close = useLatest(onClose);

  // Escape closes the panel, unless something inside took it (a dialog over the panel stops it first).
  useEffect(() => {
    if (!visible) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) close.current();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [visible, close]);

  if (!visible) return null;

  const tabs: TabEntry[] = [
    ["transfers", "Transfers", ArrowLeftRight, activeTransfers],
    ["logs", "Logs", ScrollText, logCount],
    ["external", "External Files", FileCode, 0],
  ];

  return (
    <>
      <div className="fixed inset-0 z-30 animate-fade-in bg-black/30 dark:bg-black/50" onClick={onClose} />
      <section
        aria-label="Activity Panel"
        className="fixed inset-x-0 top-[3.625rem] z-40 flex h-[32.5rem] max-h-[80vh] animate-slide-down flex-col border-b border-default bg-primary shadow-theme-lg"
      >
        <div className="flex items-center gap-2 border-b border-default px-5 py-3">
          <Activity size={18} className="text-accent" />
          <h2 className="text-sm font-semibold text-primary">Activity Panel</h2>
          <button
            type="button"
            aria-label="Close panel"
            title="Close panel"
            onClick={onClose}
            className="ml-auto rounded-lg p-1.5 text-tertiary hover:bg-hover hover:text-primary"
          >
            <X size={16} />
          </button>
        </div>
        <ActivityTabs tabs={tabs} tab={tab} onTab={setTab} />
        <div className="scrollbar-thin min-h-0 flex-1 overflow-y-auto px-5 py-4">
          {tab === "transfers" &&
            (transfers.length === 0 ? (
              <Empty icon={ArrowLeftRight} text="No active transfers" />
            ) : (
              <TransferList transfers={transfers} />
            ))}
          {tab === "logs" && <LogsView filter={filter} onFilter={setFilter} />}
          {tab === "external" &&
            (activeWorkspaceId ? (
              <ExternalFilesPanel workspaceId={activeWorkspaceId} />
            ) : (
              <Empty icon={FileCode} text="No workspace active" />
            ))}
        </div>
      </section>
    </>
  );
}
