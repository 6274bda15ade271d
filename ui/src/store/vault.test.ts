import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { VaultNote, VaultProject } from "../lib/contract/records";
import { useAppStore } from "./appStore";
import { Refusal, scriptCore, settle, toastsShown } from "./scriptedCore";
import {
  deleteNote,
  deleteProject,
  ITEM_COMMANDS,
  loadAllItems,
  loadItems,
  loadProjects,
  onVaultItemsChanged,
  removeItem,
  removeNote,
  saveItem,
  saveNote,
  saveProject,
  type ItemKind,
} from "./vault";

const stamps = { createdAt: "2026-01-01", updatedAt: "2026-01-01" };
const ops: VaultProject = {
  id: "p1",
  name: "Ops",
  description: null,
  icon: null,
  color: null,
  archived: false,
  ...stamps,
};
const note: VaultNote = { id: "n1", projectId: "p1", title: "Runbook", content: "", pinned: true, ...stamps };
const credentials: ItemKind = { noun: "credential", nouns: "credentials", commands: ITEM_COMMANDS.credentials };
const login = { id: "c1", projectId: "p1", name: "db", ...stamps };
const LOCKED = new Refusal("Authentication error: Profile is locked");

// The projects whose screens were told to reload.
let changed: string[] = [];
let stopListening = () => {};
beforeEach(() => {
  useAppStore.getState().logout();
  changed = [];
  stopListening = onVaultItemsChanged((projectId) => changed.push(projectId));
});
afterEach(() => {
  stopListening();
  delete window.__K5_BRIDGE__;
});

const openEditor = () => {
  const store = useAppStore.getState();
  store.addVaultWorkspace({ id: "w1", projectId: "p1", projectName: "Ops", tabs: [], activeTabId: null });
  store.addVaultTab("w1", {
    id: "t1",
    title: "New Note",
    type: "note-edit",
    isModified: true,
    draft: { title: "Runbook", content: "" },
  });
};
const tabs = () => useAppStore.getState().vaultWorkspaces[0].tabs;

describe("projects", () => {
  it("keeps the loaded list in the store; a failure is told and keeps it", async () => {
    scriptCore({ list_vault_projects: [ops] });
    await loadProjects();
    scriptCore({ list_vault_projects: LOCKED });
    await loadProjects();
    expect(useAppStore.getState().vaultProjects).toEqual([ops]);
    expect(toastsShown()).toEqual([["error", "Failed to load projects: Authentication error: Profile is locked"]]);
  });

  const input = { name: "Ops", description: "", icon: "📁", color: "#3b82f6" };
  it.each([
    [
      "a new one",
      null,
      { create_vault_project: ops },
      ["create_vault_project", { input }],
      { saved: ops },
      [["success", "Project created successfully"]],
    ],
    [
      "an edit",
      ops,
      { update_vault_project: ops },
      ["update_vault_project", { id: "p1", input }],
      { saved: ops },
      [["success", "Project updated successfully"]],
    ],
    [
      "a refused new one",
      null,
      { create_vault_project: new Refusal("Name is required") },
      ["create_vault_project", { input }],
      { failed: "Failed to create project: Name is required" },
      [["error", "Failed to create project: Name is required"]],
    ],
    [
      "a refused edit",
      ops,
      { update_vault_project: LOCKED },
      ["update_vault_project", { id: "p1", input }],
      { failed: "Failed to update project: Authentication error: Profile is locked" },
      [["error", "Failed to update project: Authentication error: Profile is locked"]],
    ],
  ])("saving %s", async (_case, project, script, call, answer, toasts) => {
    const calls = scriptCore({ list_vault_projects: [ops], ...script });
    expect(await saveProject(input, project)).toEqual(answer);
    await settle();
    // A saved project reloads the list; a refused one leaves it.
    expect(calls).toEqual("failed" in answer ? [call] : [call, ["list_vault_projects", {}]]);
    expect(toastsShown()).toEqual(toasts);
  });

  it("deleting checks the master password first, counts the items for the notice and closes the project's workspaces", async () => {
    openEditor();
    const calls = scriptCore({ verify_master_password: false });
    expect(await deleteProject(ops, "wrong")).toBe("Incorrect password");
    expect(calls).toEqual([["verify_master_password", { password: "wrong" }]]);

    const lists = {
      list_vault_notes: [note],
      list_vault_credentials: [login, login],
      list_vault_ssh_records: [],
      list_vault_api_keys: [],
      list_vault_commands: [login],
    };
    const later = scriptCore({ verify_master_password: true, list_vault_projects: [], ...lists });
    expect(await deleteProject(ops, "secret")).toBeUndefined();
    await settle();
    expect(later.map(([name]) => name)).toEqual([
      "verify_master_password",
      "list_vault_notes",
      "list_vault_credentials",
      "list_vault_ssh_records",
      "list_vault_api_keys",
      "list_vault_commands",
      "delete_vault_project",
      "list_vault_projects",
    ]);
    expect(later[6]).toEqual(["delete_vault_project", { id: "p1" }]);
    expect(toastsShown()).toEqual([["success", 'Project "Ops" and 4 related items deleted']]);
    expect(useAppStore.getState().vaultWorkspaces).toEqual([]);
  });

  it("a refused delete is told, and the project's workspaces stay", async () => {
    openEditor();
    scriptCore({ verify_master_password: true, delete_vault_project: LOCKED });
    expect(await deleteProject(ops, "secret")).toBe(
      "Failed to delete project: Authentication error: Profile is locked",
    );
    expect(toastsShown()).toEqual([["error", "Failed to delete project: Authentication error: Profile is locked"]]);
    expect(useAppStore.getState().vaultWorkspaces).toHaveLength(1);
  });
});

describe("items", () => {
  it("loads a kind's items, or tells the failure in the kind's words", async () => {
    const calls = scriptCore({ list_vault_credentials: [login] });
    expect(await loadItems(credentials, "p1")).toEqual([login]);
    expect(calls).toEqual([["list_vault_credentials", { projectId: "p1" }]]);
    scriptCore({ list_vault_credentials: LOCKED });
    expect(await loadItems(credentials, "p1")).toBeNull();
    scriptCore({ list_vault_notes: LOCKED });
    expect(
      await loadAllItems([credentials, { noun: "note", nouns: "notes", commands: ITEM_COMMANDS.notes }], "p1"),
    ).toBeNull();
    expect(toastsShown()).toEqual([
      ["error", "Failed to load credentials: Authentication error: Profile is locked"],
      ["error", "Failed to load entities: Authentication error: Profile is locked"],
    ]);
  });

  it.each([
    ["a new item", null, ["create_vault_credential", { input: { projectId: "p1", name: "db" } }]],
    ["an edit", login, ["update_vault_credential", { id: "c1", input: { projectId: "p1", name: "db" } }]],
  ])("saving %s tells it and reloads the project's screens", async (_case, item, call) => {
    const calls = scriptCore({});
    expect(await saveItem(credentials, "p1", item, { projectId: "p1", name: "db" })).toBeUndefined();
    expect(calls).toEqual([call]);
    expect(toastsShown()).toEqual([["success", "Credential saved"]]);
    expect(changed).toEqual(["p1"]);
  });

  it("a refused save gives the form the text it shows, and reloads nothing", async () => {
    scriptCore({ create_vault_credential: new Refusal("Name is required") });
    expect(await saveItem(credentials, "p1", null, {})).toBe("Failed to save: Name is required");
    expect(toastsShown()).toEqual([["error", "Failed to save: Name is required"]]);
    expect(changed).toEqual([]);
  });

  it.each([
    ["an item", () => removeItem(credentials, login), "delete_vault_credential", "c1", "Credential deleted"],
    ["a note from the list", () => removeNote(note), "delete_vault_note", "n1", "Note deleted"],
  ])("deleting %s", async (_case, remove, command, id, told) => {
    const calls = scriptCore({});
    expect(await remove()).toBe(true);
    expect(calls).toEqual([[command, { id }]]);
    scriptCore({ [command]: LOCKED });
    expect(await remove()).toBe(false);
    expect(toastsShown()).toEqual([
      ["success", told],
      ["error", "Failed to delete: Authentication error: Profile is locked"],
    ]);
    expect(changed).toEqual(["p1"]);
  });
});

describe("the note editor", () => {
  const text = { projectId: "p1", title: "Runbook", content: "steps", pinned: true };

  it("a first save creates the note and ties the tab to it; later saves update it", async () => {
    openEditor();
    const calls = scriptCore({ create_vault_note: note, update_vault_note: note });
    expect(await saveNote({ workspaceId: "w1", tabId: "t1" }, undefined, text)).toEqual(note);
    expect(tabs()[0]).toMatchObject({ title: "Runbook", noteId: "n1", isModified: false, draft: undefined });
    expect(await saveNote({ workspaceId: "w1", tabId: "t1" }, "n1", text)).toEqual(note);
    expect(calls).toEqual([
      ["create_vault_note", { input: { ...text, pinned: false } }],
      ["update_vault_note", { id: "n1", input: text }],
    ]);
    expect(toastsShown()).toEqual([
      ["success", "Note created successfully"],
      ["success", "Note updated successfully"],
    ]);
    expect(changed).toEqual(["p1", "p1"]);
  });

  it("a refused save leaves the tab unsaved", async () => {
    openEditor();
    scriptCore({ create_vault_note: LOCKED });
    expect(await saveNote({ workspaceId: "w1", tabId: "t1" }, undefined, text)).toBeNull();
    expect(tabs()[0]).toMatchObject({ isModified: true, draft: { title: "Runbook", content: "" } });
    expect(toastsShown()).toEqual([["error", "Failed to save note: Authentication error: Profile is locked"]]);
    expect(changed).toEqual([]);
  });

  it("deleting closes the tab; a refused delete keeps it", async () => {
    openEditor();
    scriptCore({ delete_vault_note: LOCKED });
    await deleteNote({ workspaceId: "w1", tabId: "t1" }, "p1", "n1");
    expect(tabs()).toHaveLength(1);
    const calls = scriptCore({});
    await deleteNote({ workspaceId: "w1", tabId: "t1" }, "p1", "n1");
    expect(calls).toEqual([["delete_vault_note", { id: "n1" }]]);
    expect(tabs()).toEqual([]);
    expect(toastsShown()).toEqual([
      ["error", "Failed to delete note: Authentication error: Profile is locked"],
      ["success", "Note deleted successfully"],
    ]);
    expect(changed).toEqual(["p1"]);
  });
});
