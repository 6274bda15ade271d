import type { VaultProject } from "../../lib/contract/records";
import type { VaultTab, VaultWorkspace } from "../types";
import type { Slice } from "./slice";

// The vault's projects and the open project workspaces of the unlocked profile, in opening order.
export interface VaultSlice {
  vaultProjects: VaultProject[];
  setVaultProjects: (projects: VaultProject[]) => void;
  vaultWorkspaces: VaultWorkspace[];
  activeVaultWorkspaceId: string | null;
  // A project already open is only made active.
  addVaultWorkspace: (workspace: VaultWorkspace) => void;
  // Closing the active one leaves none active.
  removeVaultWorkspace: (id: string) => void;
  // Every workspace of a project that is gone.
  removeProjectWorkspaces: (projectId: string) => void;
  setActiveVaultWorkspace: (id: string | null) => void;
  addVaultTab: (workspaceId: string, tab: VaultTab) => void;
  // Closing the active tab activates the last one left.
  removeVaultTab: (workspaceId: string, tabId: string) => void;
  setVaultActiveTab: (workspaceId: string, tabId: string) => void;
  updateVaultTab: (workspaceId: string, tabId: string, changes: Partial<VaultTab>) => void;
}

export const initialVault = (): Pick<VaultSlice, "vaultProjects" | "vaultWorkspaces" | "activeVaultWorkspaceId"> => ({
  vaultProjects: [],
  vaultWorkspaces: [],
  activeVaultWorkspaceId: null,
});

export const vaultSlice: Slice<VaultSlice> = (set) => {
  const withWorkspace = (id: string, change: (workspace: VaultWorkspace) => VaultWorkspace) =>
    set((state) => ({ vaultWorkspaces: state.vaultWorkspaces.map((w) => (w.id === id ? change(w) : w)) }));
  const without = (keep: (workspace: VaultWorkspace) => boolean) =>
    set((state) => {
      const vaultWorkspaces = state.vaultWorkspaces.filter(keep);
      const activeStays = vaultWorkspaces.some((w) => w.id === state.activeVaultWorkspaceId);
      return { vaultWorkspaces, activeVaultWorkspaceId: activeStays ? state.activeVaultWorkspaceId : null };
    });

  return {
    ...initialVault(),
    setVaultProjects: (vaultProjects) => set({ vaultProjects }),
    addVaultWorkspace: (workspace) =>
      set((state) => {
        const open = state.vaultWorkspaces.find((w) => w.projectId === workspace.projectId);
        if (open) return { activeVaultWorkspaceId: open.id };
        return { vaultWorkspaces: [...state.vaultWorkspaces, workspace], activeVaultWorkspaceId: workspace.id };
      }),
    removeVaultWorkspace: (id) => without((w) => w.id !== id),
    removeProjectWorkspaces: (projectId) => without((w) => w.projectId !== projectId),
    setActiveVaultWorkspace: (activeVaultWorkspaceId) => set({ activeVaultWorkspaceId }),
    addVaultTab: (workspaceId, tab) =>
      withWorkspace(workspaceId, (w) => ({ ...w, tabs: [...w.tabs, tab], activeTabId: tab.id })),
    removeVaultTab: (workspaceId, tabId) =>
      withWorkspace(workspaceId, (w) => {
        const tabs = w.tabs.filter((t) => t.id !== tabId);
        if (w.activeTabId !== tabId) return { ...w, tabs };
        return { ...w, tabs, activeTabId: tabs.length > 0 ? tabs[tabs.length - 1].id : null };
      }),
    setVaultActiveTab: (workspaceId, activeTabId) => withWorkspace(workspaceId, (w) => ({ ...w, activeTabId })),
    updateVaultTab: (workspaceId, tabId, changes) =>
      withWorkspace(workspaceId, (w) => ({
        ...w,
        tabs: w.tabs.map((t) => (t.id === tabId ? { ...t, ...changes } : t)),
      })),
  };
};
