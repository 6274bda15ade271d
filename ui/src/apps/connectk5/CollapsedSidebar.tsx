import { ChevronsRight } from "lucide-react";
import { useAppStore } from "../../store/appStore";
import { workspaceStore } from "../../store/workspaces";

// The collapsed sidebar: a button to expand it and one numbered button per open workspace.
export function CollapsedSidebar({ onExpand }: { onExpand: () => void }) {
  const workspaces = useAppStore((s) => s.workspaces);
  const activeWorkspaceId = useAppStore((s) => s.activeWorkspaceId);
  return (
    <aside
      aria-label="Connection sidebar"
      className="flex w-16 shrink-0 flex-col items-center gap-2 border-r border-default bg-primary py-3"
    >
      <button
        type="button"
        title="Expand Sidebar"
        aria-label="Expand Sidebar"
        onClick={onExpand}
        className="rounded-md p-2 text-secondary hover:bg-hover"
      >
        <ChevronsRight size={16} />
      </button>
      {workspaces.map((ws, i) => (
        <button
          key={ws.id}
          type="button"
          title={ws.serverName}
          onClick={() => workspaceStore.setActiveWorkspace(ws.id)}
          className={`flex h-9 w-9 items-center justify-center rounded-lg text-sm font-semibold ${
            ws.id === activeWorkspaceId ? "bg-accent text-white" : "bg-tertiary text-secondary hover:bg-hover"
          }`}
        >
          {i + 1}
        </button>
      ))}
    </aside>
  );
}
