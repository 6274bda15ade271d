import { useState } from "react";
import { X } from "lucide-react";
import { Field } from "../../components/Field";
import { Modal } from "../../components/Modal";
import { ErrorBox, fieldClass, iconButton, labelClass, secondaryButton } from "../../components/ui";
import { useFormAction } from "../../hooks/useFormAction";
import type { VaultProject } from "../../lib/contract/records";
import { saveProject } from "../../store/vault";
import { PROJECT_COLORS, PROJECT_ICONS, projectColor, projectIcon } from "./appearance";
import { IconGlyph } from "./ProjectGlyph";
import { DeleteProjectDialog } from "./DeleteProjectDialog";

interface Props {
  // None: a new project.
  project: VaultProject | null;
  onClose: () => void;
  // With the project as saved: a new one opens.
  onSaved: (project: VaultProject) => void;
  onDeleted: (project: VaultProject) => void;
}

export function ProjectDialog({ project, onClose, onSaved, onDeleted }: Props) {
  const [name, setName] = useState(project?.name ?? "");
  const [description, setDescription] = useState(project?.description ?? "");
  const [icon, setIcon] = useState(project ? projectIcon(project) : PROJECT_ICONS[0]);
  const [color, setColor] = useState(project ? projectColor(project) : PROJECT_COLORS[0]);
  const [deleting, setDeleting] = useState(false);
  const { busy, error, run } = useFormAction();

  if (deleting && project) {
    return (
      <DeleteProjectDialog
        projectId={project.id}
        projectName={project.name}
        onClose={() => setDeleting(false)}
        onConfirmed={() => onDeleted(project)}
      />
    );
  }

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    if (!name.trim()) return;
    void run(async () => {
      const outcome = await saveProject({ name, description, icon, color }, project);
      if ("failed" in outcome) return outcome.failed;
      onSaved(outcome.saved);
    });
  };

  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="project-dialog-title" className="max-w-lg">
      <form onSubmit={submit}>
        <div className="flex items-center justify-between border-b border-default px-6 py-4">
          <h2 id="project-dialog-title" className="text-base font-semibold text-primary">
            {project ? "Edit Project" : "New project"}
          </h2>
          <button type="button" aria-label="Close" onClick={onClose} className={`${iconButton} h-8 w-8`}>
            <X size={18} />
          </button>
        </div>
        <div className="space-y-4 px-6 py-5">
          <Field
            id="vault-project-name"
            label="Project name"
            data-autofocus
            maxLength={80}
            placeholder="e.g. Production Infrastructure"
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <div>
            <label htmlFor="vault-project-description" className={labelClass}>
              Description
            </label>
            <textarea
              id="vault-project-description"
              rows={2}
              className={fieldClass}
              placeholder="What is this project for?"
              value={description}
              onChange={(event) => setDescription(event.target.value)}
            />
          </div>
          <fieldset>
            <legend className={labelClass}>Icon</legend>
            <div className="grid grid-cols-8 gap-2">
              {PROJECT_ICONS.map((choice) => (
                <button
                  key={choice}
                  type="button"
                  aria-label={`Select icon ${choice}`}
                  aria-pressed={choice === icon}
                  onClick={() => setIcon(choice)}
                  className={`flex h-10 items-center justify-center rounded-lg border text-xl transition hover:bg-hover ${
                    choice === icon ? "border-accent ring-2 ring-[var(--accent)]" : "border-default"
                  }`}
                >
                  <IconGlyph icon={choice} size={20} />
                </button>
              ))}
            </div>
          </fieldset>
          <fieldset>
            <legend className={labelClass}>Color</legend>
            <div className="flex gap-2">
              {PROJECT_COLORS.map((choice) => (
                <button
                  key={choice}
                  type="button"
                  aria-label={`Select color ${choice}`}
                  aria-pressed={choice === color}
                  onClick={() => setColor(choice)}
                  style={{ backgroundColor: choice }}
                  className={`h-8 w-8 rounded-md border-2 ${choice === color ? "border-[var(--text-primary)]" : "border-transparent"}`}
                />
              ))}
            </div>
          </fieldset>
          <ErrorBox message={error} />
        </div>
        <div className="flex items-center gap-3 border-t border-default px-6 py-4">
          {project && (
            <button
              type="button"
              onClick={() => setDeleting(true)}
              disabled={busy}
              className="rounded-lg px-3 py-2 text-sm font-medium text-red-600 hover:bg-red-500/10"
            >
              Delete
            </button>
          )}
          <div className="flex-1" />
          <button type="button" onClick={onClose} disabled={busy} className={secondaryButton}>
            Cancel
          </button>
          <button
            type="submit"
            disabled={busy || !name.trim()}
            style={{ backgroundColor: color }}
            className="inline-flex items-center justify-center rounded-lg px-4 py-2.5 text-sm font-semibold text-white shadow-theme-sm transition disabled:cursor-not-allowed disabled:opacity-50"
          >
            {project ? "Save changes" : "Create project"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
