import { useMemo } from "react";
import { ErrorBox, primaryButton } from "../../components/ui";
import { useAppStore } from "../../store/appStore";
import { ComparePreview } from "./ComparePreview";
import { SavedPairs } from "./SavedPairs";
import { SidePicker } from "./SidePicker";
import { SyncOptions } from "./SyncOptions";
import { useCompareSync } from "./useCompareSync";

// The "Compare & Sync" section of Transfer-K5: two folders compared, the plan previewed, then run as a
// transfer of the queue; the settings can be kept as a pair that runs again in one action or on a schedule.
export function CompareSyncView() {
  const servers = useAppStore((s) => s.servers);
  const serverNames = useMemo(() => Object.fromEntries(servers.map((s) => [s.id, s.name])), [servers]);
  const { form, set, settings, busy, error, compared, compare, sync, ready, canSync } = useCompareSync(serverNames);
  return (
    <div className="mx-auto w-full max-w-4xl space-y-6 p-6" data-compare-sync>
      <div className="flex gap-4">
        <SidePicker label="Left" side={form.left} servers={servers} onChange={(side) => set("left", side)} />
        <SidePicker label="Right" side={form.right} servers={servers} onChange={(side) => set("right", side)} />
      </div>
      <SyncOptions form={form} set={set} />
      <div className="flex gap-2">
        <button type="button" className={primaryButton} disabled={!ready} onClick={() => void compare()}>
          Compare
        </button>
        <button type="button" className={primaryButton} disabled={!canSync} onClick={() => void sync()}>
          Synchronise
        </button>
        {busy && (
          <span className="self-center text-sm text-secondary" data-compare-busy>
            {busy}
          </span>
        )}
      </div>
      <ErrorBox message={error} />
      {compared && <ComparePreview result={compared.result} />}
      <SavedPairs
        settings={settings}
        ready={ready}
        serverNames={serverNames}
        onInterval={(minutes) => set("intervalMinutes", minutes)}
      />
    </div>
  );
}
