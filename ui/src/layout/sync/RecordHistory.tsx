import { useCallback, useEffect, useState } from "react";
import { History } from "lucide-react";
import { fieldClass, secondaryButton } from "../../components/ui";
import { errorText } from "../../lib/errors";
import { profileSync } from "../../lib/api/sync";
import { deviceText, HISTORY_KINDS, setAsideText, versionFields, type HistoryKind } from "../../lib/syncHistory";
import type { ProfileSyncRecord, ProfileSyncVersion } from "../../lib/contract/records";

interface VersionListProps {
  versions: ProfileSyncVersion[];
  thisDevice: string | null;
  onRestore: (index: number) => void;
}

function VersionList({ versions, thisDevice, onRestore }: VersionListProps) {
  return (
    <ul className="space-y-2">
      {versions.map((v) => (
        <li key={v.index} data-sync-version={v.index} className="rounded-lg border border-default p-3 text-sm">
          <div className="flex items-center justify-between">
            <span className="text-secondary" data-version-head>
              {new Date(v.at).toLocaleString()} · by {deviceText(v.device, thisDevice)} ·{" "}
              {v.deleted ? "deleted" : v.current ? "current" : "replaced"}
            </span>
            {!v.current && (
              <button type="button" className={secondaryButton} onClick={() => onRestore(v.index)}>
                Restore
              </button>
            )}
          </div>
          {v.setAsideBy && (
            <p data-set-aside className="mt-1 text-xs text-amber-600">
              {setAsideText(v.setAsideBy, thisDevice)}
            </p>
          )}
          <dl className="mt-1 grid grid-cols-[auto_1fr] gap-x-3 text-xs" data-version-fields>
            {versionFields(v.fields).map(([label, text]) => (
              <div key={label} className="contents">
                <dt className="text-tertiary">{label}</dt>
                <dd className="break-all text-secondary">{text}</dd>
              </div>
            ))}
          </dl>
        </li>
      ))}
    </ul>
  );
}

export function RecordHistory({ thisDevice }: { thisDevice: string | null }) {
  const [kind, setKind] = useState<HistoryKind>("servers");
  const [records, setRecords] = useState<ProfileSyncRecord[]>([]);
  const [id, setId] = useState("");
  const [versions, setVersions] = useState<ProfileSyncVersion[]>([]);
  const [error, setError] = useState("");
  // `current` drops an answer for a kind the user has left meanwhile: it can arrive after the new kind's.
  const loadRecords = useCallback(
    (current: () => boolean = () => true) =>
      profileSync.records(kind).then(
        (r) => {
          if (current()) setRecords(r);
        },
        (e) => {
          if (current()) setError(errorText(e));
        },
      ),
    [kind],
  );
  useEffect(() => {
    let current = true;
    void loadRecords(() => current);
    return () => {
      current = false;
    };
  }, [loadRecords]);
  const show = useCallback(
    (recordId: string) =>
      profileSync.history(kind, recordId).then(
        (v) => (setVersions(v), setError("")),
        (e) => setError(errorText(e)),
      ),
    [kind],
  );
  const restore = (index: number) =>
    profileSync.restore(kind, id, index).then(
      () => Promise.all([show(id), loadRecords()]),
      (e) => setError(errorText(e)),
    );
  return (
    <section className="space-y-3 border-t border-default pt-4">
      <h4 className="flex items-center gap-2 text-sm font-semibold text-primary">
        <History size={16} /> Record history
      </h4>
      <div className="flex gap-3">
        <select
          aria-label="Kind of record"
          value={kind}
          onChange={(e) => (setKind(e.target.value as HistoryKind), setId(""), setVersions([]))}
          className={fieldClass}
        >
          {HISTORY_KINDS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <select
          aria-label="Record"
          value={id}
          onChange={(e) => (setId(e.target.value), void show(e.target.value))}
          className={fieldClass}
        >
          <option value="">Choose a record…</option>
          {records.map((r) => (
            <option key={r.id} value={r.id}>
              {r.deleted ? `${r.name} (deleted)` : r.name}
            </option>
          ))}
        </select>
      </div>
      {error && <p className="text-sm text-red-500">{error}</p>}
      <VersionList versions={versions} thisDevice={thisDevice} onRestore={(index) => void restore(index)} />
    </section>
  );
}
