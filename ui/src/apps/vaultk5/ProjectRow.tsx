import { Pen } from "lucide-react";
import type { VaultProject } from "../../lib/contract/records";
import { projectColor } from "./appearance";
import { ProjectGlyph } from "./ProjectGlyph";

interface Props {
  project: VaultProject;
  // Its workspace is open: ringed and in the accent color.
  open: boolean;
  onOpen: () => void;
  onEdit: () => void;
}

export function ProjectRow({ project, open, onOpen, onEdit }: Props) {
  const color = projectColor(project);
  return (
    <li data-project-id={project.id} className="group relative">
      <button
        type="button"
        onClick={onOpen}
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
        onClick={onEdit}
        className="absolute top-1/2 right-2 -translate-y-1/2 rounded-md p-1.5 text-tertiary opacity-0 group-hover:opacity-100 focus:opacity-100 hover:bg-hover hover:text-primary"
      >
        <Pen size={14} />
      </button>
    </li>
  );
}
