import { useCallback, useEffect, useState } from "react";
import { Copy, History, RefreshCw } from "lucide-react";
import { dangerButton, fieldClass, labelClass, primaryButton, secondaryButton } from "../components/ui";
import { shell } from "../lib/bridge";
import { errorText, plainErrorText } from "../lib/errors";
import { profileSync } from "../lib/api/sync";
import { deviceText, HISTORY_KINDS, versionFields, type HistoryKind } from "../lib/syncHistory";
import type {
  SyncBackendInput,
  SyncBackendKind,
  ProfileSyncRecord,
  ProfileSyncStatus,
  ProfileSyncVersion,
} from "../lib/contract/records";

const KINDS: [SyncBackendKind, string][] = [
  ["folder", "Folder"],
  ["webdav", "WebDAV"],
  ["s3", "S3-compatible"],
];

// The text fields of each back-end; the secret has a field of its own.
const FIELDS: Record<SyncBackendKind, [keyof SyncBackendInput, string, string][]> = {
  folder: [["folder", "Folder", "/home/me/Nextcloud/k5-sync"]],
  webdav: [
    ["url", "Address", "https://cloud.example.com/remote.php/dav/files/me/k5-sync"],
    ["user", "User name", ""],
  ],
  s3: [
    ["endpoint", "Endpoint", "https://s3.eu-central-1.amazonaws.com"],
    ["region", "Region", "eu-central-1"],
    ["bucket", "Bucket", ""],
    ["keyId", "Access key id", ""],
  ],
};
const SECRET_LABEL: Record<SyncBackendKind, string | null> = {
  folder: null,
  webdav: "App password",
  s3: "Secret access key",
};

const when = (text: string | null) => (text ? new Date(text).toLocaleString() : "never");

function BackendForm({ onEnabled }: { onEnabled: (key: string) => void }) {
  const [backend, setBackend] = useState<SyncBackendInput>({ kind: "folder" });
  const [key, setKey] = useState("");
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const act = async (what: () => Promise<unknown>, done: string) => {
    setBusy(true);
    setNote(null);
    try {
      await what();
      setNote({ ok: true, text: done });
    } catch (e) {
      setNote({ ok: false, text: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  const secretLabel = SECRET_LABEL[backend.kind];
  return (
    <div className="space-y-4">
      <div>
        <label htmlFor="sync-kind" className={labelClass}>
          Back-end
        </label>
        <select
          id="sync-kind"
          value={backend.kind}
          onChange={(e) => setBackend({ kind: e.target.value as SyncBackendKind })}
          className={fieldClass}
        >
          {KINDS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </div>
      {FIELDS[backend.kind].map(([field, label, placeholder]) => (
        <div key={field}>
          <label htmlFor={`sync-${field}`} className={labelClass}>
            {label}
          </label>
          <input
            id={`sync-${field}`}
            spellCheck={false}
            placeholder={placeholder}
            value={backend[field] ?? ""}
            onChange={(e) => setBackend({ ...backend, [field]: e.target.value })}
            className={fieldClass}
          />
        </div>
      ))}
      {secretLabel && (
        <div>
          <label htmlFor="sync-secret" className={labelClass}>
            {secretLabel}
          </label>
          <input
            id="sync-secret"
            type="password"
            value={backend.secret ?? ""}
            onChange={(e) => setBackend({ ...backend, secret: e.target.value })}
            className={fieldClass}
          />
        </div>
      )}
      <div className="flex flex-wrap gap-3">
        <button
          type="button"
          disabled={busy}
          className={secondaryButton}
          onClick={() => act(() => profileSync.testConnection(backend), "The back-end answered and can be written")}
        >
          Test connection
        </button>
        <button
          type="button"
          disabled={busy}
          className={primaryButton}
          onClick={() => act(async () => onEnabled((await profileSync.enable(backend)).key), "Sync is on")}
        >
          Enable sync
        </button>
      </div>
      <div className="border-t border-default pt-4">
        <label htmlFor="sync-join-key" className={labelClass}>
          Sync key of another machine
        </label>
        <div className="flex gap-3">
          <input
            id="sync-join-key"
            spellCheck={false}
            placeholder="XXXX-XXXX-…"
            value={key}
            onChange={(e) => setKey(e.target.value)}
            className={`${fieldClass} font-mono`}
          />
          <button
            type="button"
            disabled={busy || !key.trim()}
            className={primaryButton}
            onClick={() => act(() => profileSync.join(backend, key.trim()), "Joined: the first sync is running")}
          >
            Join
          </button>
        </div>
      </div>
      {note && (
        <p role={note.ok ? "status" : "alert"} className={`text-sm ${note.ok ? "text-green-600" : "text-red-500"}`}>
          {note.text}
        </p>
      )}
    </div>
  );
}

function ShownKey({ code, onDone }: { code: string; onDone: () => void }) {
  return (
    <div className="space-y-3 rounded-xl border border-amber-500/40 bg-amber-500/10 p-4">
      <p className="text-sm font-semibold text-primary">Your sync key — shown only now</p>
      <p className="text-sm text-secondary">
        Enter it on every other machine that should share this profile. Without it the synced data cannot be read, by
        anyone.
      </p>
      <code data-sync-key className="block break-all rounded-lg bg-surface p-3 font-mono text-sm text-primary">
        {code}
      </code>
      <div className="flex gap-3">
        <button type="button" className={secondaryButton} onClick={() => void shell.clipboard.writeText(code)}>
          <Copy size={16} /> Copy
        </button>
        <button type="button" className={primaryButton} onClick={onDone}>
          I have kept it
        </button>
      </div>
    </div>
  );
}

function RecordHistory({ thisDevice }: { thisDevice: string | null }) {
  const [kind, setKind] = useState<HistoryKind>("servers");
  const [records, setRecords] = useState<ProfileSyncRecord[]>([]);
  const [id, setId] = useState("");
  const [versions, setVersions] = useState<ProfileSyncVersion[]>([]);
  const [error, setError] = useState("");
  const loadRecords = useCallback(
    () => profileSync.records(kind).then(setRecords, (e) => setError(errorText(e))),
    [kind],
  );
  useEffect(() => void loadRecords(), [loadRecords]);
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
      <ul className="space-y-2">
        {versions.map((v) => (
          <li key={v.index} data-sync-version={v.index} className="rounded-lg border border-default p-3 text-sm">
            <div className="flex items-center justify-between">
              <span className="text-secondary" data-version-head>
                {new Date(v.at).toLocaleString()} · by {deviceText(v.device, thisDevice)} ·{" "}
                {v.deleted ? "deleted" : v.current ? "current" : "replaced"}
              </span>
              {!v.current && (
                <button type="button" className={secondaryButton} onClick={() => void restore(v.index)}>
                  Restore
                </button>
              )}
            </div>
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
    </section>
  );
}

export function SyncPage() {
  const [status, setStatus] = useState<ProfileSyncStatus | null>(null);
  const [shownKey, setShownKey] = useState<string | null>(null);
  const [error, setError] = useState("");
  const refresh = useCallback(() => profileSync.status().then(setStatus, (e) => setError(errorText(e))), []);
  useEffect(() => {
    void refresh();
    const timer = window.setInterval(() => void refresh(), 1500);
    return () => window.clearInterval(timer);
  }, [refresh]);
  const [outcome, setOutcome] = useState<{ runs: number; text: string }>({ runs: 0, text: "" });
  const syncNow = () =>
    profileSync.syncNow().then(
      (o) => {
        setError("");
        setOutcome((p) => ({ runs: p.runs + 1, text: `Synced: ${o.received} received, ${o.sent} sent` }));
        void refresh();
      },
      (e) => {
        setError(errorText(e));
        setOutcome((p) => ({ runs: p.runs + 1, text: "" }));
        void refresh();
      },
    );
  const disable = async () => {
    const ok = await shell.dialog.confirm("Stop syncing this profile? Every record stays on this machine.", {
      title: "Disable sync",
      kind: "warning",
    });
    if (ok) await profileSync.disable().then(refresh, (e) => setError(errorText(e)));
  };
  if (!status) return <p className="text-sm text-tertiary">Loading…</p>;
  const progress = status.progress;
  return (
    <div className="space-y-5">
      <div>
        <h3 className="text-lg font-semibold text-primary">Sync</h3>
        <p className="text-sm text-tertiary">
          One profile on every machine: end-to-end encrypted, the back-end sees only ciphertext
        </p>
      </div>
      {shownKey && <ShownKey code={shownKey} onDone={() => setShownKey(null)} />}
      {!status.enabled ? (
        <BackendForm onEnabled={(key) => (setShownKey(key), void refresh())} />
      ) : (
        <div className="space-y-3">
          <dl className="grid grid-cols-[10rem_1fr] gap-y-1 text-sm" data-sync-state>
            <dt className="text-tertiary">Back-end</dt>
            <dd className="text-primary">
              {status.backend?.kind === "folder"
                ? status.backend.folder
                : status.backend?.kind === "webdav"
                  ? status.backend.url
                  : `${status.backend?.endpoint ?? ""} / ${status.backend?.bucket ?? ""}`}
            </dd>
            <dt className="text-tertiary">Last synced</dt>
            <dd data-sync-last className="text-primary">
              {when(status.lastSyncedAt)}
            </dd>
            <dt className="text-tertiary">Changes waiting</dt>
            <dd data-sync-waiting className="text-primary">
              {status.waiting}
            </dd>
            {status.running && (
              <>
                <dt className="text-tertiary">Now</dt>
                <dd className="text-primary">
                  {progress ? `${progress.phase} ${progress.done} of ${progress.total}` : "Syncing…"}
                </dd>
              </>
            )}
          </dl>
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
