import { useState } from "react";
import { AppTabs } from "../../components/AppTabs";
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
        <AppTabs tabs={TABS} active={tab} onSelect={setTab} />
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
