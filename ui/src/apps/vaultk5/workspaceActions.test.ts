import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { VaultProject } from "../../lib/contract/records";
import { useAppStore } from "../../store/appStore";
import { onVaultItemsChanged } from "../../store/vault";
import { closeWorkspace, openProject, showNextWorkspace } from "./workspaceActions";

const s = () => useAppStore.getState();
const project = (id: string): VaultProject => ({
  id,
  name: id.toUpperCase(),
  description: null,
  icon: null,
  color: null,
  archived: false,
  createdAt: "2026-01-01",
  updatedAt: "2026-01-01",
});
const workspaceOf = (projectId: string) => s().vaultWorkspaces.find((w) => w.projectId === projectId)!;

let reloaded: string[] = [];
let stopListening = () => {};
beforeEach(() => {
  s().logout();
  reloaded = [];
  stopListening = onVaultItemsChanged((projectId) => reloaded.push(projectId));
});
afterEach(() => stopListening());

describe("vault workspaces", () => {
  it("opens a project on its dashboard, and brings it forward, reloaded, when it is open", () => {
    openProject(project("p1"));
    openProject(project("p2"));
    expect(workspaceOf("p1").tabs.map((tab) => tab.type)).toEqual(["dashboard"]);
    expect(reloaded).toEqual([]);
    openProject(project("p1"));
    expect(s().vaultWorkspaces).toHaveLength(2);
    expect(s().activeVaultWorkspaceId).toBe(workspaceOf("p1").id);
    expect(reloaded).toEqual(["p1"]);
  });

  it("walks the open workspaces round to the first", () => {
    for (const id of ["p1", "p2", "p3"]) openProject(project(id));
    s().setActiveVaultWorkspace(workspaceOf("p2").id);
    const walk = [1, 2, 3].map(() => {
      showNextWorkspace();
      return s().vaultWorkspaces.find((w) => w.id === s().activeVaultWorkspaceId)!.projectId;
    });
    expect(walk).toEqual(["p3", "p1", "p2"]);
  });

  it("keeps a workspace with unsaved tabs open, with a warning", () => {
    openProject(project("p1"));
    const { id, tabs } = workspaceOf("p1");
    s().updateVaultTab(id, tabs[0].id, { isModified: true });
    closeWorkspace(id);
    expect(s().vaultWorkspaces).toHaveLength(1);
    expect(s().toasts.map((t) => [t.type, t.message])).toEqual([["warning", "You have 1 unsaved change(s)"]]);
    s().updateVaultTab(id, tabs[0].id, { isModified: false });
    closeWorkspace(id);
    expect(s().vaultWorkspaces).toEqual([]);
  });
});
