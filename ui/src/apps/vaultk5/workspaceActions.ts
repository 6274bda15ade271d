import type { VaultProject } from "../../lib/contract/records";
import { useAppStore } from "../../store/appStore";
import { vaultItemsChanged } from "../../store/vault";
import { timeId } from "./ids";
import { openTab } from "./tabs";

// A project's workspace: brought forward when it is open, else opened on its dashboard.
export function openProject(project: VaultProject): void {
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
}

// The workspace after the one on screen, round to the first.
export function showNextWorkspace(): void {
  const store = useAppStore.getState();
  const open = store.vaultWorkspaces;
  if (open.length <= 1) return;
  const at = open.findIndex((w) => w.id === store.activeVaultWorkspaceId);
  const next = open[(at + 1) % open.length];
  store.setActiveVaultWorkspace(next.id);
  store.addLog("info", `Switched to workspace: ${next.projectName}`);
}

// A workspace with unsaved tabs stays open, with a warning.
export function closeWorkspace(id: string): void {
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
}
