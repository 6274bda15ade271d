import { useState } from "react";
import { X } from "lucide-react";
import { Field } from "../../components/Field";
import { Modal } from "../../components/Modal";
import { ErrorBox, fieldClass, iconButton, labelClass } from "../../components/ui";
import { useFormAction } from "../../hooks/useFormAction";
import type { VaultProject } from "../../lib/contract/records";
import { saveProject } from "../../store/vault";
import { PROJECT_COLORS, PROJECT_ICONS, projectColor, projectIcon } from "./appearance";
import { ProjectColorPicker, ProjectIconPicker } from "./ProjectAppearancePickers";
import { ProjectDialogActions } from "./ProjectDialogActions";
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
          <ProjectIconPicker icon={icon} onPick={setIcon} />
          <ProjectColorPicker color={color} onPick={setColor} />
          <ErrorBox message={error} />
        </div>
        <ProjectDialogActions
          editing={project !== null}
          busy={busy}
          canSave={Boolean(name.trim())}
          color={color}
          onDelete={() => setDeleting(true)}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
