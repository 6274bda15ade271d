import { useEffect, useState } from "react";
import { Lock } from "lucide-react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { primaryButton } from "../../components/ui";
import type { VaultProject } from "../../lib/contract/records";
import { plural } from "../../lib/format";
import { hasShortcutModifier } from "../../lib/platform";
import { useAppStore } from "../../store/appStore";
import { loadProjects, vaultItemsChanged } from "../../store/vault";
import { timeId } from "./ids";
import { ProjectDialog } from "./ProjectDialog";
import { vaultShortcutsBlocked } from "./shortcuts";
import { openTab } from "./tabs";
import { VaultSidebar } from "./VaultSidebar";
import { VaultWorkspace } from "./VaultWorkspace";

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

  // Ctrl+Tab walks the open workspaces; Ctrl+W asks to close the one on screen.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!hasShortcutModifier(event) || vaultShortcutsBlocked()) return;
      const store = useAppStore.getState();
      const open = store.vaultWorkspaces;
      if (event.key === "Tab") {
        event.preventDefault();
        if (open.length <= 1) return;
        const at = open.findIndex((w) => w.id === store.activeVaultWorkspaceId);
        const next = open[(at + 1) % open.length];
        store.setActiveVaultWorkspace(next.id);
        store.addLog("info", `Switched to workspace: ${next.projectName}`);
      } else if (event.key.toLowerCase() === "w") {
        event.preventDefault();
        if (open.some((w) => w.id === store.activeVaultWorkspaceId)) setClosing(store.activeVaultWorkspaceId);
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  const openProject = (project: VaultProject) => {
    const store = useAppStore.getState();
    const open = store.vaultWorkspaces.find((w) => w.projectId === project.id);
    if (open) {
      store.setActiveVaultWorkspace(open.id);
      store.addLog("info", `Switched to workspace: ${project.name}`);
      // Its screens read the project again: items may have been added elsewhere since they loaded.
      vaultItemsChanged(project.id);
      return;
    }
    const id = timeId("workspace");
    store.addVaultWorkspace({ id, projectId: project.id, projectName: project.name, tabs: [], activeTabId: null });
    openTab(id, "dashboard", "Dashboard");
    store.addLog("success", `Opened workspace: ${project.name}`);
  };

  const editProjectOf = (projectId: string) => () => {
    const project = projects.find((p) => p.id === projectId);
    if (project) setDialog({ project });
  };

  const closeWorkspace = (id: string) => {
    setClosing(null);
    const store = useAppStore.getState();
    const workspace = store.vaultWorkspaces.find((w) => w.id === id);
    if (!workspace) return;
    const unsaved = workspace.tabs.filter((tab) => tab.isModified).length;
    if (unsaved > 0) {
      store.addToast("warning", `You have ${unsaved} unsaved change(s)`);
      return;
    }
    store.removeVaultWorkspace(id);
    store.addLog("info", `Closed workspace: ${workspace.projectName}`);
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
          <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
            <Lock size={44} className="text-tertiary" />
            <h1 className="text-xl font-bold text-primary">VaultK5 - Secure Knowledgebase</h1>
            {loaded && projects.length === 0 ? (
              <>
                <p className="text-sm text-secondary">Create your first project to get started</p>
                <button type="button" onClick={() => setDialog({ project: null })} className={primaryButton}>
                  Create Your First Project
                </button>
              </>
            ) : (
              <p className="text-sm text-secondary">Select or open a project from the sidebar</p>
            )}
          </div>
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
        <ConfirmDialog
          title="Close Workspace?"
          message={`Are you sure you want to close the workspace "${closingWorkspace.projectName}"?${
            closingWorkspace.tabs.length > 0
              ? ` This will close ${plural(closingWorkspace.tabs.length, "open tab")}.`
              : ""
          }`}
          confirmText="Close Workspace"
          variant="info"
          onConfirm={() => closeWorkspace(closingWorkspace.id)}
          onCancel={() => setClosing(null)}
        />
      )}
    </div>
  );
}
