import { Check, FileCode, RefreshCw, X } from "lucide-react";
import type { ExternalEditorFile } from "../lib/contract/records";

export type SyncState = "Syncing" | "Synced" | "Modified";

const STATE_TITLES: Record<SyncState, string> = {
  Syncing: "Syncing to server...",
  Synced: "All changes saved to server",
  Modified: "File has unsaved changes - click sync to upload",
};

const STATE_TINTS: Record<SyncState, string> = {
  Syncing: "text-accent",
  Synced: "text-green-500",
  Modified: "text-amber-500",
};

// The last segment of the path, or the whole path when that is empty.
const displayName = (remotePath: string) => remotePath.split("/").pop() || remotePath;

// The core may count in seconds or milliseconds; anything below 1e12 is seconds.
const localTime = (stamp: number) => new Date(stamp < 1e12 ? stamp * 1000 : stamp).toLocaleString();

interface Props {
  file: ExternalEditorFile;
  state: SyncState;
  onSync: () => void;
  onClose: () => void;
}

// The sync button as the file stands: upload when modified, a spinner while syncing, a tick when synced.
function SyncButton({ state, onSync }: { state: SyncState; onSync: () => void }) {
  if (state === "Modified")
    return (
      <button
        type="button"
        title="Upload changes to server"
        className="flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-hover"
        onClick={onSync}
      >
        <RefreshCw size={12} /> Sync Now
      </button>
    );
  if (state === "Syncing")
    return (
      <button type="button" disabled className="flex items-center gap-1 rounded px-1.5 py-0.5 opacity-60">
        <RefreshCw size={12} className="animate-spin" /> Syncing...
      </button>
    );
  return (
    <button
      type="button"
      disabled
      title="Already synced"
      aria-label="Already synced"
      className="rounded px-1.5 py-0.5 text-green-500"
    >
      <Check size={12} />
    </button>
  );
}

export function ExternalFileRow({ file, state, onSync, onClose }: Props) {
  return (
    <li data-file-id={file.id} className="rounded-xl border border-default bg-secondary px-3 py-2">
      <div className="flex items-center gap-2">
        <FileCode size={14} className="text-tertiary" />
        <span className="min-w-0 flex-1 truncate text-sm font-medium text-primary">{displayName(file.remotePath)}</span>
        <span title={STATE_TITLES[state]} className={`text-xs ${STATE_TINTS[state]}`}>
          {state}
        </span>
      </div>
      <p className="truncate font-mono text-xs text-tertiary" title={file.remotePath}>
        {file.remotePath}
      </p>
      <div className="mt-1 flex items-center gap-2 text-xs text-tertiary">
        <span className="flex-1">{localTime(file.lastModified)}</span>
        <SyncButton state={state} onSync={onSync} />
        <button
          type="button"
          aria-label="Close file"
          title="Close file"
          className="rounded p-0.5 hover:bg-hover"
          onClick={onClose}
        >
          <X size={12} />
        </button>
      </div>
    </li>
  );
}
