import { useEffect, useState } from "react";
import type { VaultProject } from "../../lib/contract/records";
import { useAppStore } from "../../store/appStore";
import { loadProjects } from "../../store/vault";
import { CloseWorkspaceDialog } from "./CloseWorkspaceDialog";
import { ProjectDialog } from "./ProjectDialog";
import { useWorkspaceShortcuts } from "./useWorkspaceShortcuts";
import { VaultSidebar } from "./VaultSidebar";
import { VaultWelcome } from "./VaultWelcome";
import { VaultWorkspace } from "./VaultWorkspace";
import { closeWorkspace, openProject } from "./workspaceActions";

// The knowledge vault: projects on the left, their open workspaces on the right.
export function VaultApp() {
  const workspaces = useAppStore((state) => state.vaultWorkspaces);
  const activeId = useAppStore((state) => state.activeVaultWorkspaceId);
  const projects = useAppStore((state) => state.vaultProjects);
  const [loaded, setLoaded] = useState(false);
  const [dialog, setDialog] = useState<{ project: VaultProject | null } | null>(null);
  const [closing, setClosing] = useState<string | null>(null);

  useEffect(() => {
    void loadProjects().finally(() => setLoaded(true));
  }, []);
  useWorkspaceShortcuts(setClosing);

  const editProjectOf = (projectId: string) => () => {
    const project = projects.find((p) => p.id === projectId);
    if (project) setDialog({ project });
  };

  const closingWorkspace = workspaces.find((w) => w.id === closing);
  return (
    <div className="flex h-full w-full min-w-0">
      <VaultSidebar
        projects={projects}
        onOpenProject={openProject}
        onAddProject={() => setDialog({ project: null })}
        onEditProject={(project) => setDialog({ project })}
        onCloseWorkspace={setClosing}
      />
      <section aria-label="Vault-K5" className="relative min-w-0 flex-1 bg-primary">
        {workspaces.length === 0 ? (
          <VaultWelcome noProjects={loaded && projects.length === 0} onCreate={() => setDialog({ project: null })} />
        ) : (
          workspaces.map((workspace) => (
            <div key={workspace.id} hidden={workspace.id !== activeId} className="absolute inset-0">
              <VaultWorkspace
                workspaceId={workspace.id}
                onEditProject={editProjectOf(workspace.projectId)}
                onRequestClose={() => setClosing(workspace.id)}
              />
            </div>
          ))
        )}
      </section>

      {dialog && (
        <ProjectDialog
          project={dialog.project}
          onClose={() => setDialog(null)}
          onSaved={(saved) => {
            // A new project opens at once; an edited one stays where it is.
            if (!dialog.project) openProject(saved);
            setDialog(null);
          }}
          onDeleted={() => setDialog(null)}
        />
      )}
      {closingWorkspace && (
        <CloseWorkspaceDialog
          workspace={closingWorkspace}
          onConfirm={() => {
            setClosing(null);
            closeWorkspace(closingWorkspace.id);
          }}
          onCancel={() => setClosing(null)}
        />
      )}
    </div>
  );
}
