import { SquarePen } from "lucide-react";
import type { VaultProject } from "../../../lib/contract/records";
import { projectColor } from "../appearance";
import { ProjectGlyph } from "../ProjectGlyph";

// The dashboard's head: the project's name, glyph and description.
export function ProjectSummary({ project, onEditProject }: { project: VaultProject; onEditProject: () => void }) {
  const color = projectColor(project);
  return (
    <>
      <p className="text-xs font-semibold tracking-wide text-tertiary uppercase">Project</p>
      <h1 className="mb-4 truncate text-2xl font-bold text-primary">{project.name}</h1>
      <div className="mb-6 flex items-center gap-4 rounded-2xl border border-default bg-primary p-4">
        <div
          className="flex h-14 w-14 shrink-0 items-center justify-center rounded-xl border text-2xl"
          style={{ backgroundColor: `${color}22`, color, borderColor: `${color}55` }}
        >
          <ProjectGlyph project={project} size={28} />
        </div>
        <div className="min-w-0 flex-1">
          <p className="truncate font-semibold text-primary">{project.name}</p>
          <p className="text-sm break-words text-secondary">{project.description || "No description provided"}</p>
        </div>
        <button
          type="button"
          title="Edit project"
          aria-label="Edit project"
          onClick={onEditProject}
          className="rounded-lg p-2 text-tertiary hover:bg-hover hover:text-primary"
        >
          <SquarePen size={18} />
        </button>
      </div>
    </>
  );
}
