import { X } from "lucide-react";
import { plural } from "../../lib/format";
import type { VaultWorkspace } from "../../store/types";

interface Props {
  workspaces: VaultWorkspace[];
  activeId: string | null;
  onActivate: (workspaceId: string) => void;
  onCloseWorkspace: (workspaceId: string) => void;
}

// The sidebar's Sessions tab: the open workspaces, numbered, each with its close button.
export function SessionsPanel({ workspaces, activeId, onActivate, onCloseWorkspace }: Props) {
  return (
    <ul className="scrollbar-thin min-h-0 flex-1 space-y-1 overflow-y-auto px-2 pb-3">
      {workspaces.length === 0 ? (
        <li className="px-3 py-8 text-center">
          <p className="text-sm font-medium text-primary">No active sessions</p>
          <p className="text-xs text-tertiary">Open a project to start a session</p>
        </li>
      ) : (
        workspaces.map((workspace, at) => (
          <li key={workspace.id} data-workspace-id={workspace.id} className="group relative">
            <button
              type="button"
              onClick={() => onActivate(workspace.id)}
              aria-current={workspace.id === activeId}
              className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left ${workspace.id === activeId ? "bg-accent-light text-accent" : "hover:bg-hover"}`}
            >
              <span className="w-5 text-center text-xs font-semibold">{at + 1}</span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-medium">{workspace.projectName}</span>
                <span className="block text-xs text-tertiary">{plural(workspace.tabs.length, "tab")}</span>
              </span>
            </button>
            <button
              type="button"
              title="Close Session"
              aria-label={`Close Session ${workspace.projectName}`}
              onClick={() => onCloseWorkspace(workspace.id)}
              className="absolute top-1/2 right-2 -translate-y-1/2 rounded-md p-1.5 text-tertiary opacity-0 group-hover:opacity-100 focus:opacity-100 hover:bg-hover"
            >
              <X size={14} />
            </button>
          </li>
        ))
      )}
    </ul>
  );
}
