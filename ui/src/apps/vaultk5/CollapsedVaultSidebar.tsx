import { ChevronRight } from "lucide-react";
import { SIDEBAR_WIDTH } from "../../hooks/useSidebarSize";
import type { VaultWorkspace } from "../../store/types";

interface Props {
  workspaces: VaultWorkspace[];
  activeId: string | null;
  onExpand: () => void;
  onActivate: (workspaceId: string) => void;
}

// The folded sidebar: a button to unfold it and one numbered button per open workspace.
export function CollapsedVaultSidebar({ workspaces, activeId, onExpand, onActivate }: Props) {
  return (
    <aside
      aria-label="Vault sidebar"
      style={{ width: SIDEBAR_WIDTH.collapsed }}
      className="flex shrink-0 flex-col items-center gap-2 border-r border-default bg-secondary py-3"
    >
      <button
        type="button"
        title="Expand Sidebar"
        aria-label="Expand Sidebar"
        onClick={onExpand}
        className="rounded-lg p-2 text-secondary hover:bg-hover"
      >
        <ChevronRight size={18} />
      </button>
      {workspaces.map((workspace, at) => (
        <button
          key={workspace.id}
          type="button"
          title={workspace.projectName}
          onClick={() => onActivate(workspace.id)}
          className={`h-9 w-9 rounded-lg text-sm font-semibold ${workspace.id === activeId ? "bg-accent text-white" : "bg-primary text-secondary hover:bg-hover"}`}
        >
          {at + 1}
        </button>
      ))}
    </aside>
  );
}
