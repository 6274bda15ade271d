import type { ProfileSyncStatus } from "../../lib/contract/records";

const when = (text: string | null) => (text ? new Date(text).toLocaleString() : "never");

// Where the profile syncs to, in the back-end's own terms.
function backendText(backend: ProfileSyncStatus["backend"]) {
  if (backend?.kind === "folder") return backend.folder;
  if (backend?.kind === "webdav") return backend.url;
  return `${backend?.endpoint ?? ""} / ${backend?.bucket ?? ""}`;
}

export function SyncState({ status }: { status: ProfileSyncStatus }) {
  const progress = status.progress;
  return (
    <dl className="grid grid-cols-[10rem_1fr] gap-y-1 text-sm" data-sync-state>
      <dt className="text-tertiary">Back-end</dt>
      <dd className="text-primary">{backendText(status.backend)}</dd>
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
  );
}
