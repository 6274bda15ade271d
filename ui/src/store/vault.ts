import {
  vaultApiKeys,
  vaultCommands,
  vaultCredentials,
  vaultNotes,
  vaultProjects,
  vaultSshRecords,
  verifyMasterPassword,
} from "../lib/api/vault";
import type { VaultNote, VaultProject } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { toast, useAppStore } from "./appStore";

// The vault's actions: each asks the core, patches the store and words the toast. Forms get the text to
// show back (undefined: it went through); lists and editors get what was loaded, or null after a failure
// that was told here.

const store = () => useAppStore.getState();

// Any project item, as the generic screens see it.
export interface VaultItem {
  id: string;
  projectId: string;
  createdAt: string;
  updatedAt: string;
  [field: string]: unknown;
}

export interface ItemCommands {
  list(projectId: string): Promise<VaultItem[]>;
  create(input: object): Promise<VaultItem>;
  update(id: string, input: object): Promise<VaultItem>;
  remove(id: string): Promise<null>;
}

// One kind of item as the actions word it: "credential deleted", "Failed to load credentials: ...".
export interface ItemKind {
  noun: string;
  nouns: string;
  commands: ItemCommands;
}

// Each typed domain module, seen through the generic item shape the shared screens use.
export const ITEM_COMMANDS = {
  notes: vaultNotes,
  credentials: vaultCredentials,
  ssh: vaultSshRecords,
  apikeys: vaultApiKeys,
  commands: vaultCommands,
} as unknown as Record<"notes" | "credentials" | "ssh" | "apikeys" | "commands", ItemCommands>;

// ---- saved elsewhere ------------------------------------------------------------------------------------
// A change saved in one tab of a project reloads the project's other open screens, so a dashboard's
// counts and a list's rows follow what was just saved elsewhere.
const listeners = new Set<(projectId: string) => void>();

export function vaultItemsChanged(projectId: string): void {
  for (const listener of [...listeners]) listener(projectId);
}

export function onVaultItemsChanged(listener: (projectId: string) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

// ---- projects ---------------------------------------------------------------------------------------------
export async function loadProjects(): Promise<void> {
  try {
    store().setVaultProjects(await vaultProjects.list());
  } catch (failure) {
    toast("error", `Failed to load projects: ${errorText(failure)}`);
  }
}

export async function loadProject(projectId: string): Promise<VaultProject | null> {
  try {
    return await vaultProjects.get(projectId);
  } catch (failure) {
    toast("error", `Failed to load project: ${errorText(failure)}`);
    return null;
  }
}

export type ProjectInput = Parameters<typeof vaultProjects.create>[0];

// Creates the project, or updates `project`; the project list reloads after.
// Answers the project saved, or the failure's text (also told in a notice).
export async function saveProject(
  input: ProjectInput,
  project: VaultProject | null,
): Promise<{ saved: VaultProject } | { failed: string }> {
  let saved: VaultProject;
  try {
    saved = project ? await vaultProjects.update(project.id, input) : await vaultProjects.create(input);
  } catch (failure) {
    const text = `Failed to ${project ? "update" : "create"} project: ${errorText(failure)}`;
    toast("error", text);
    return { failed: text };
  }
  toast("success", project ? "Project updated successfully" : "Project created successfully");
  void loadProjects();
  return { saved };
}

// Behind the master password. The items are counted for the notice; the project's one delete takes them
// with it, all or nothing. Its open workspaces close.
export async function deleteProject(
  project: { id: string; name: string },
  password: string,
): Promise<string | undefined> {
  try {
    if (!(await verifyMasterPassword(password))) return "Incorrect password";
    const lists = await Promise.all(Object.values(ITEM_COMMANDS).map((kind) => kind.list(project.id)));
    await vaultProjects.remove(project.id);
    const count = lists.reduce((sum, list) => sum + list.length, 0);
    toast("success", `Project "${project.name}" and ${count} related items deleted`);
  } catch (failure) {
    const text = `Failed to delete project: ${errorText(failure)}`;
    toast("error", text);
    return text;
  }
  store().removeProjectWorkspaces(project.id);
  void loadProjects();
}

// ---- items ------------------------------------------------------------------------------------------------
async function loaded<T>(list: Promise<T>, what: string): Promise<T | null> {
  try {
    return await list;
  } catch (failure) {
    toast("error", `Failed to load ${what}: ${errorText(failure)}`);
    return null;
  }
}

export const loadItems = (kind: ItemKind, projectId: string) => loaded(kind.commands.list(projectId), kind.nouns);
export const loadNotes = (projectId: string) => loaded(vaultNotes.list(projectId), "notes");

// Every kind's items of the project, in the order of `kinds`.
export const loadAllItems = (kinds: ItemKind[], projectId: string) =>
  loaded(Promise.all(kinds.map((kind) => kind.commands.list(projectId))), "entities");

// A notice starts with a capital: "Credential saved".
const sentenceStart = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

// Creates an item of `kind` in the project, or updates `item`; the project's screens reload after.
export async function saveItem(
  kind: ItemKind,
  projectId: string,
  item: VaultItem | null,
  input: object,
): Promise<string | undefined> {
  try {
    if (item) await kind.commands.update(item.id, input);
    else await kind.commands.create(input);
  } catch (failure) {
    const message = `Failed to save: ${errorText(failure)}`;
    toast("error", message);
    return message;
  }
  toast("success", `${sentenceStart(kind.noun)} saved`);
  vaultItemsChanged(projectId);
}

async function removed(projectId: string, remove: Promise<unknown>, done: string, failed: string): Promise<boolean> {
  try {
    await remove;
    toast("success", done);
    vaultItemsChanged(projectId);
    return true;
  } catch (failure) {
    toast("error", `${failed}: ${errorText(failure)}`);
    return false;
  }
}

export const removeItem = (kind: ItemKind, item: VaultItem) =>
  removed(item.projectId, kind.commands.remove(item.id), `${sentenceStart(kind.noun)} deleted`, "Failed to delete");
export const removeNote = (note: VaultNote) =>
  removed(note.projectId, vaultNotes.remove(note.id), "Note deleted", "Failed to delete");

// ---- the note editor --------------------------------------------------------------------------------------
// The editor's tab: its title, note id and unsaved state follow the saves.
export interface NoteTab {
  workspaceId: string;
  tabId: string;
}

export const loadNote = (id: string) => loaded(vaultNotes.get(id), "note");

// Updates note `id`, or creates the note when there is none yet; the saved note, or null.
export async function saveNote(
  tab: NoteTab,
  id: string | undefined,
  note: { projectId: string; title: string; content: string; pinned: boolean },
): Promise<VaultNote | null> {
  const { updateVaultTab } = store();
  try {
    let saved: VaultNote;
    if (id) {
      saved = await vaultNotes.update(id, note);
      toast("success", "Note updated successfully");
    } else {
      saved = await vaultNotes.create({ ...note, pinned: false });
      updateVaultTab(tab.workspaceId, tab.tabId, { title: note.title, noteId: saved.id });
      toast("success", "Note created successfully");
    }
    updateVaultTab(tab.workspaceId, tab.tabId, { isModified: false, draft: undefined });
    vaultItemsChanged(note.projectId);
    return saved;
  } catch (failure) {
    toast("error", `Failed to save note: ${errorText(failure)}`);
    return null;
  }
}

// Deletes the editor's note and closes its tab.
export async function deleteNote(tab: NoteTab, projectId: string, id: string): Promise<void> {
  try {
    await vaultNotes.remove(id);
    toast("success", "Note deleted successfully");
    store().removeVaultTab(tab.workspaceId, tab.tabId);
    vaultItemsChanged(projectId);
  } catch (failure) {
    toast("error", `Failed to delete note: ${errorText(failure)}`);
  }
}
