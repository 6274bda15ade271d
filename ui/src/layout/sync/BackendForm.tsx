import { useState } from "react";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../../components/ui";
import { errorText } from "../../lib/errors";
import { profileSync } from "../../lib/api/sync";
import type { SyncBackendInput, SyncBackendKind } from "../../lib/contract/records";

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

export function BackendFields({
  backend,
  onChange,
}: {
  backend: SyncBackendInput;
  onChange: (b: SyncBackendInput) => void;
}) {
  const secretLabel = SECRET_LABEL[backend.kind];
  return (
    <>
      <div>
        <label htmlFor="sync-kind" className={labelClass}>
          Back-end
        </label>
        <select
          id="sync-kind"
          value={backend.kind}
          onChange={(e) => onChange({ kind: e.target.value as SyncBackendKind })}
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
            onChange={(e) => onChange({ ...backend, [field]: e.target.value })}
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
            onChange={(e) => onChange({ ...backend, secret: e.target.value })}
            className={fieldClass}
          />
        </div>
      )}
    </>
  );
}

function JoinKey({ busy, onJoin }: { busy: boolean; onJoin: (key: string) => void }) {
  const [key, setKey] = useState("");
  return (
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
          onClick={() => onJoin(key.trim())}
        >
          Join
        </button>
      </div>
    </div>
  );
}

export function BackendForm({ onEnabled }: { onEnabled: (key: string) => void }) {
  const [backend, setBackend] = useState<SyncBackendInput>({ kind: "folder" });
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
  return (
    <div className="space-y-4">
      <BackendFields backend={backend} onChange={setBackend} />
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
      <JoinKey
        busy={busy}
        onJoin={(key) => act(() => profileSync.join(backend, key), "Joined: the first sync is running")}
      />
      {note && (
        <p role={note.ok ? "status" : "alert"} className={`text-sm ${note.ok ? "text-green-600" : "text-red-500"}`}>
          {note.text}
        </p>
      )}
    </div>
  );
}
