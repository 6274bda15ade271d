import { useCallback, useState } from "react";
import { ChevronLeft, Folder, Terminal } from "lucide-react";
import { useSidebarSize } from "../../hooks/useSidebarSize";
import { useSidebarTab } from "../../hooks/useSidebarTab";
import type { VaultProject } from "../../lib/contract/records";
import { STORAGE_KEYS } from "../../lib/storage";
import { useAppStore } from "../../store/appStore";
import { CollapsedVaultSidebar } from "./CollapsedVaultSidebar";
import { ProjectsPanel } from "./ProjectsPanel";
import { SessionsPanel } from "./SessionsPanel";
import { useProjectSearchShortcut } from "./useProjectSearchShortcut";

interface Props {
  projects: VaultProject[];
  onOpenProject: (project: VaultProject) => void;
  onAddProject: () => void;
  onEditProject: (project: VaultProject) => void;
  onCloseWorkspace: (workspaceId: string) => void;
}

interface TabButtonProps {
  label: string;
  icon: typeof Folder;
  selected: boolean;
  onSelect: () => void;
  badge?: number;
}

function SidebarTabButton({ label, icon: Icon, selected, onSelect, badge }: TabButtonProps) {
  return (
    <button
      type="button"
      role="tab"
      aria-label={label}
      aria-selected={selected}
      onClick={onSelect}
      className={`flex flex-1 items-center justify-center gap-2 rounded-lg py-1.5 text-sm font-medium ${selected ? "bg-primary text-primary shadow-theme-sm" : "text-secondary hover:text-primary"}`}
    >
      <Icon size={15} />
      {label}
      {badge ? <span className="rounded-full bg-accent px-1.5 text-xs text-white">{badge}</span> : null}
    </button>
  );
}

export function VaultSidebar({ projects, onOpenProject, onAddProject, onEditProject, onCloseWorkspace }: Props) {
  const workspaces = useAppStore((state) => state.vaultWorkspaces);
  const activeId = useAppStore((state) => state.activeVaultWorkspaceId);
  const setActive = useAppStore((state) => state.setActiveVaultWorkspace);
  const { width, collapsed, setCollapsed, startResize: startDrag } = useSidebarSize();
  const [tab, setTab] = useSidebarTab(STORAGE_KEYS.vaultSidebarActiveTab, "projects", workspaces.length);
  // Kept while the sidebar shows its sessions or folds.
  const [search, setSearch] = useState("");
  useProjectSearchShortcut(
    setCollapsed,
    useCallback(() => setTab("projects"), [setTab]),
  );

  if (collapsed) {
    return (
      <CollapsedVaultSidebar
        workspaces={workspaces}
        activeId={activeId}
        onExpand={() => setCollapsed(false)}
        onActivate={setActive}
      />
    );
  }
  return (
    <aside
      aria-label="Vault sidebar"
      style={{ width }}
      className="relative flex shrink-0 flex-col border-r border-default bg-secondary"
    >
      <div className="flex items-center gap-1 p-2">
        <div role="tablist" className="flex flex-1 gap-1 rounded-lg bg-tertiary p-1">
          <SidebarTabButton
            label="Projects"
            icon={Folder}
            selected={tab === "projects"}
            onSelect={() => setTab("projects")}
          />
          <SidebarTabButton
            label="Sessions"
            icon={Terminal}
            selected={tab === "sessions"}
            onSelect={() => setTab("sessions")}
            badge={workspaces.length}
          />
        </div>
        <button
          type="button"
          title="Collapse Sidebar"
          aria-label="Collapse Sidebar"
          onClick={() => setCollapsed(true)}
          className="rounded-lg p-2 text-secondary hover:bg-hover"
        >
          <ChevronLeft size={18} />
        </button>
      </div>
      {tab === "projects" ? (
        <ProjectsPanel
          projects={projects}
          openIds={new Set(workspaces.map((w) => w.projectId))}
          search={search}
          onSearch={setSearch}
          onOpenProject={onOpenProject}
          onAddProject={onAddProject}
          onEditProject={onEditProject}
        />
      ) : (
        <SessionsPanel
          workspaces={workspaces}
          activeId={activeId}
          onActivate={setActive}
          onCloseWorkspace={onCloseWorkspace}
        />
      )}
      <div
        onMouseDown={startDrag}
        data-testid="vault-sidebar-resize"
        className="absolute top-0 right-0 h-full w-1.5 cursor-ew-resize hover:bg-accent/40"
      />
    </aside>
  );
}
