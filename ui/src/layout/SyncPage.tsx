import { RefreshCw } from "lucide-react";
import { dangerButton, primaryButton } from "../components/ui";
import { plainErrorText } from "../lib/errors";
import { recordText } from "../lib/syncHistory";
import { BackendForm } from "./sync/BackendForm";
import { RecordHistory } from "./sync/RecordHistory";
import { ShownKey } from "./sync/ShownKey";
import { SyncState } from "./sync/SyncState";
import { useSyncPage } from "./sync/useSyncPage";

export function SyncPage() {
  const { status, shownKey, error, outcome, syncNow, disable, enabled, keyKept } = useSyncPage();
  if (!status) return <p className="text-sm text-tertiary">Loading…</p>;
  return (
    <div className="space-y-5">
      <div>
        <h3 className="text-lg font-semibold text-primary">Sync</h3>
        <p className="text-sm text-tertiary">
          One profile on every machine: end-to-end encrypted, the back-end sees only ciphertext
        </p>
      </div>
      {shownKey && <ShownKey code={shownKey} onDone={keyKept} />}
      {!status.enabled ? (
        <BackendForm onEnabled={enabled} />
      ) : (
        <div className="space-y-3">
          <SyncState status={status} />
          {(error || status.error) && (
            <p role="alert" data-sync-error className="text-sm text-red-500">
              {error || plainErrorText(status.error ?? "")}
            </p>
          )}
          {status.refused.length > 0 && (
            <p className="text-sm text-amber-600">
              {status.refused.length} object(s) refused: {status.refused[status.refused.length - 1]}
            </p>
          )}
          {status.held.map((text) => (
            <p key={text} data-sync-held className="text-sm text-amber-600">
              {text}
            </p>
          ))}
          {status.setAside.length > 0 && (
            <p data-sync-set-aside className="text-sm text-amber-600">
              A concurrent edit was set aside in {status.setAside.map((r) => recordText(r.kind, r.name)).join(", ")}:
              its record history below keeps it.
            </p>
          )}
          {outcome.text && (
            <p role="status" className="text-sm text-secondary">
              {outcome.text}
            </p>
          )}
          <div className="flex gap-3">
            <button
              type="button"
              data-sync-runs={outcome.runs}
              className={primaryButton}
              onClick={() => void syncNow()}
            >
              <RefreshCw size={16} /> Sync now
            </button>
            <button type="button" className={dangerButton} onClick={() => void disable()}>
              Disable sync
            </button>
          </div>
          <RecordHistory thisDevice={status.deviceId || null} />
        </div>
      )}
    </div>
  );
}
