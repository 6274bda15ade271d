import { X } from "lucide-react";
import { plural } from "../../lib/format";
import { useAppStore } from "../../store/appStore";
import type { Workspace } from "../../store/types";
import { workspaceStore } from "../../store/workspaces";

// The sidebar's Sessions tab: one row per open workspace; its close button asks `onClose` to confirm.
export function SessionList({ onClose }: { onClose: (workspace: Workspace) => void }) {
  const workspaces = useAppStore((s) => s.workspaces);
  const activeWorkspaceId = useAppStore((s) => s.activeWorkspaceId);
  return (
    <div className="min-h-0 flex-1 overflow-y-auto p-2">
      {workspaces.length === 0 ? (
        <div className="px-4 py-8 text-center">
          <p className="text-sm font-medium text-secondary">No active sessions</p>
          <p className="mt-1 text-xs text-tertiary">Connect to a server to start a session</p>
        </div>
      ) : (
        workspaces.map((ws, i) => (
          <div
            key={ws.id}
            data-session-workspace={ws.id}
            onClick={() => workspaceStore.setActiveWorkspace(ws.id)}
            className={`group mb-1 flex cursor-pointer items-center gap-2 rounded-lg px-2 py-2 ${ws.id === activeWorkspaceId ? "bg-accent-light" : "hover:bg-hover"}`}
          >
            <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-md bg-tertiary text-xs font-semibold text-secondary">
              {i + 1}
            </span>
            <span className="min-w-0 flex-1">
              <span className="block truncate text-sm font-medium whitespace-pre text-primary">{ws.serverName}</span>
              <span className="block text-xs text-tertiary">{plural(ws.tabs.length, "tab")}</span>
            </span>
            <button
              type="button"
              title="Close Session"
              aria-label={`Close Session ${ws.serverName}`}
              onClick={(event) => {
                event.stopPropagation();
                onClose(ws);
              }}
              className="rounded p-1 text-tertiary opacity-0 group-hover:opacity-100 hover:text-red-500"
            >
              <X size={14} />
            </button>
          </div>
        ))
      )}
    </div>
  );
}
