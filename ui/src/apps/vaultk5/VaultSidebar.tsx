import { useEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, Folder, Pen, Plus, Search, Terminal, X } from "lucide-react";
import { SIDEBAR_WIDTH, useSidebarSize } from "../../hooks/useSidebarSize";
import { useSidebarTab } from "../../hooks/useSidebarTab";
import type { VaultProject } from "../../lib/contract/records";
import { plural } from "../../lib/format";
import { hasShortcutModifier } from "../../lib/platform";
import { STORAGE_KEYS } from "../../lib/storage";
import { useAppStore } from "../../store/appStore";
import { projectColor } from "./appearance";
import { ProjectGlyph } from "./ProjectGlyph";
import { vaultShortcutsBlocked } from "./shortcuts";

interface Props {
  projects: VaultProject[];
  onOpenProject: (project: VaultProject) => void;
  onAddProject: () => void;
  onEditProject: (project: VaultProject) => void;
  onCloseWorkspace: (workspaceId: string) => void;
}

type SidebarTab = "projects" | "sessions";

export function VaultSidebar({ projects, onOpenProject, onAddProject, onEditProject, onCloseWorkspace }: Props) {
  const workspaces = useAppStore((state) => state.vaultWorkspaces);
  const activeId = useAppStore((state) => state.activeVaultWorkspaceId);
  const setActive = useAppStore((state) => state.setActiveVaultWorkspace);
  const { width, collapsed, setCollapsed, startResize: startDrag } = useSidebarSize();
  const [tab, setTab] = useSidebarTab(STORAGE_KEYS.vaultSidebarActiveTab, "projects", workspaces.length);
  const [search, setSearch] = useState("");
  const searchField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!hasShortcutModifier(event) || event.key.toLowerCase() !== "k" || vaultShortcutsBlocked()) return;
      event.preventDefault();
      setCollapsed(false);
      setTab("projects");
      window.setTimeout(() => document.getElementById("vault-project-search")?.focus(), 100);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [setCollapsed, setTab]);

  if (collapsed) {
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
          onClick={() => setCollapsed(false)}
          className="rounded-lg p-2 text-secondary hover:bg-hover"
        >
          <ChevronRight size={18} />
        </button>
        {workspaces.map((workspace, at) => (
          <button
            key={workspace.id}
            type="button"
            title={workspace.projectName}
            onClick={() => setActive(workspace.id)}
            className={`h-9 w-9 rounded-lg text-sm font-semibold ${workspace.id === activeId ? "bg-accent text-white" : "bg-primary text-secondary hover:bg-hover"}`}
          >
            {at + 1}
          </button>
        ))}
      </aside>
    );
  }

  const needle = search.toLowerCase();
  const shown = projects.filter(
    (p) => !search || p.name.toLowerCase().includes(needle) || (p.description ?? "").toLowerCase().includes(needle),
  );
  const openIds = new Set(workspaces.map((w) => w.projectId));
  const tabButton = (key: SidebarTab, label: string, Icon: typeof Folder, badge?: number) => (
    <button
      type="button"
      role="tab"
      aria-label={label}
      aria-selected={tab === key}
      onClick={() => setTab(key)}
      className={`flex flex-1 items-center justify-center gap-2 rounded-lg py-1.5 text-sm font-medium ${tab === key ? "bg-primary text-primary shadow-theme-sm" : "text-secondary hover:text-primary"}`}
    >
      <Icon size={15} />
      {label}
      {badge ? <span className="rounded-full bg-accent px-1.5 text-xs text-white">{badge}</span> : null}
    </button>
  );

  return (
    <aside
      aria-label="Vault sidebar"
      style={{ width }}
      className="relative flex shrink-0 flex-col border-r border-default bg-secondary"
    >
      <div className="flex items-center gap-1 p-2">
        <div role="tablist" className="flex flex-1 gap-1 rounded-lg bg-tertiary p-1">
          {tabButton("projects", "Projects", Folder)}
          {tabButton("sessions", "Sessions", Terminal, workspaces.length)}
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
        <div className="flex min-h-0 flex-1 flex-col">
          <div className="space-y-2 px-3 pb-2">
            <div className="relative">
              <Search size={16} className="absolute top-1/2 left-3 -translate-y-1/2 text-tertiary" />
              <input
                id="vault-project-search"
                ref={searchField}
                className="input w-full py-2 pr-3 pl-9 text-sm"
                placeholder="Search projects..."
                value={search}
                onChange={(event) => setSearch(event.target.value)}
              />
            </div>
            <button
              type="button"
              onClick={onAddProject}
              className="inline-flex w-full items-center justify-center gap-2 rounded-lg bg-accent py-2 text-sm font-semibold text-white hover:bg-accent-hover"
            >
              <Plus size={16} />
              New Project
            </button>
          </div>
          <ul className="scrollbar-thin min-h-0 flex-1 space-y-1 overflow-y-auto px-2 pb-3">
            {shown.length === 0 ? (
              <li className="px-3 py-8 text-center">
                <p className="text-sm font-medium text-primary">{search ? "No projects found" : "No projects yet"}</p>
                <p className="text-xs text-tertiary">
                  {search ? "Try a different search term" : "Create your first project to get started"}
                </p>
              </li>
            ) : (
              shown.map((project) => {
                const color = projectColor(project);
                const open = openIds.has(project.id);
                return (
                  <li key={project.id} data-project-id={project.id} className="group relative">
                    <button
                      type="button"
                      onClick={() => onOpenProject(project)}
                      className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-hover"
                    >
                      <span
                        className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg text-lg text-white"
                        style={{
                          backgroundColor: color,
                          boxShadow: open ? `0 0 0 2px var(--bg-secondary), 0 0 0 4px ${color}` : undefined,
                        }}
                      >
                        <ProjectGlyph project={project} size={20} />
                      </span>
                      <span className="min-w-0 flex-1">
                        <span className={`block truncate text-sm font-medium ${open ? "text-accent" : "text-primary"}`}>
                          {project.name}
                        </span>
                        <span className="block truncate text-xs text-tertiary">{project.description}</span>
                      </span>
                    </button>
                    <button
                      type="button"
                      title="Edit project"
                      aria-label={`Edit project ${project.name}`}
                      onClick={() => onEditProject(project)}
                      className="absolute top-1/2 right-2 -translate-y-1/2 rounded-md p-1.5 text-tertiary opacity-0 group-hover:opacity-100 focus:opacity-100 hover:bg-hover hover:text-primary"
                    >
                      <Pen size={14} />
                    </button>
                  </li>
                );
              })
            )}
          </ul>
        </div>
      ) : (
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
                  onClick={() => setActive(workspace.id)}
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
      )}
      <div
        onMouseDown={startDrag}
        data-testid="vault-sidebar-resize"
        className="absolute top-0 right-0 h-full w-1.5 cursor-ew-resize hover:bg-accent/40"
      />
    </aside>
  );
}
