import { useState } from "react";
import { CompareSyncView } from "./CompareSyncView";
import { QueueView } from "./QueueView";

type TransferTab = "queue" | "sync";
const TABS: { key: TransferTab; label: string }[] = [
  { key: "queue", label: "Queue" },
  { key: "sync", label: "Compare & Sync" },
];

// The transfer centre: the profile's one queue, and comparing and synchronising folders. Both sections stay
// mounted, so each keeps its state while the other is shown; each is a view of its own file.
export function TransferApp() {
  const [tab, setTab] = useState<TransferTab>("queue");
  return (
    <div className="flex h-full w-full flex-col overflow-hidden" data-transfer-app>
      <div className="flex items-center gap-6 border-b border-default px-6 pt-4">
        <h1 className="pb-3 text-xl font-bold">
          Transfer<span className="text-accent">-K5</span>
        </h1>
        <div role="tablist" className="flex gap-1">
          {TABS.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              data-tab={t.key}
              aria-selected={tab === t.key}
              className={`border-b-2 px-3 pb-3 text-sm font-medium ${tab === t.key ? "border-accent text-accent" : "border-transparent text-secondary hover:text-primary"}`}
              onClick={() => setTab(t.key)}
            >
              {t.label}
            </button>
          ))}
        </div>
      </div>
      <section aria-label="Queue" hidden={tab !== "queue"} className="min-h-0 flex-1 overflow-auto">
        <QueueView />
      </section>
      <section aria-label="Compare & Sync" hidden={tab !== "sync"} className="min-h-0 flex-1 overflow-auto">
        <CompareSyncView />
      </section>
    </div>
  );
}
