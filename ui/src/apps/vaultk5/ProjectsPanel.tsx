import { Plus, Search } from "lucide-react";
import type { VaultProject } from "../../lib/contract/records";
import { ProjectRow } from "./ProjectRow";

interface Props {
  projects: VaultProject[];
  // The projects whose workspace is open.
  openIds: Set<string>;
  search: string;
  onSearch: (search: string) => void;
  onOpenProject: (project: VaultProject) => void;
  onAddProject: () => void;
  onEditProject: (project: VaultProject) => void;
}

function searched(projects: VaultProject[], search: string): VaultProject[] {
  const needle = search.toLowerCase();
  return projects.filter(
    (p) => !search || p.name.toLowerCase().includes(needle) || (p.description ?? "").toLowerCase().includes(needle),
  );
}

// The sidebar's Projects tab: a search, the New Project button and the projects found.
export function ProjectsPanel({
  projects,
  openIds,
  search,
  onSearch,
  onOpenProject,
  onAddProject,
  onEditProject,
}: Props) {
  const shown = searched(projects, search);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="space-y-2 px-3 pb-2">
        <div className="relative">
          <Search size={16} className="absolute top-1/2 left-3 -translate-y-1/2 text-tertiary" />
          <input
            id="vault-project-search"
            className="input w-full py-2 pr-3 pl-9 text-sm"
            placeholder="Search projects..."
            value={search}
            onChange={(event) => onSearch(event.target.value)}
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
          shown.map((project) => (
            <ProjectRow
              key={project.id}
              project={project}
              open={openIds.has(project.id)}
              onOpen={() => onOpenProject(project)}
              onEdit={() => onEditProject(project)}
            />
          ))
        )}
      </ul>
    </div>
  );
}
