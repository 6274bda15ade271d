// Vault projects and their items, and the master-password check before destructive steps.
import { invoke } from "../bridge";
import type { CommandArgs, CommandName, CommandResult } from "../contract/commands";

type ItemKind = "note" | "credential" | "ssh_record" | "api_key" | "command";
type Kind = ItemKind | "project" | "snippet" | "layout" | "sync_pair";

type Input<S extends Kind> = CommandArgs<`create_vault_${S}`>["input"];
type Item<S extends Kind> = CommandResult<`get_vault_${S}`>;

// Every kind has the same five commands; the names are built from the kind, which the types tie to the map.
const run = invoke as unknown as (name: CommandName, args: object) => Promise<unknown>;

function kind<S extends Kind>(singular: S, plural: string) {
  const name = (verb: string) => `${verb}_vault_${singular}` as CommandName;
  return {
    create: (input: Input<S>) => run(name("create"), { input }) as Promise<Item<S>>,
    update: (id: string, input: Input<S>) => run(name("update"), { id, input }) as Promise<Item<S>>,
    get: (id: string) => run(name("get"), { id }) as Promise<Item<S>>,
    remove: (id: string) => run(name("delete"), { id }) as Promise<null>,
    listAll: (args: object) => run(`list_vault_${plural}` as CommandName, args) as Promise<Item<S>[]>,
  };
}

function items<S extends ItemKind>(singular: S, plural: string) {
  const { listAll, ...rest } = kind(singular, plural);
  return { ...rest, list: (projectId: string) => listAll({ projectId }) };
}

const projectCommands = kind("project", "projects");

export const vaultProjects = {
  create: projectCommands.create,
  update: projectCommands.update,
  get: projectCommands.get,
  list: () => projectCommands.listAll({}),
  // One statement: the project's items go with it.
  remove: projectCommands.remove,
};

export const vaultNotes = items("note", "notes");
export const vaultCredentials = items("credential", "credentials");
export const vaultSshRecords = items("ssh_record", "ssh_records");
export const vaultApiKeys = items("api_key", "api_keys");
export const vaultCommands = items("command", "commands");

const snippetCommands = kind("snippet", "snippets");

export const snippets = {
  create: snippetCommands.create,
  update: snippetCommands.update,
  list: () => snippetCommands.listAll({}),
  remove: snippetCommands.remove,
};

const layoutCommands = kind("layout", "layouts");

export const savedLayouts = {
  create: layoutCommands.create,
  update: layoutCommands.update,
  list: () => layoutCommands.listAll({}),
  remove: layoutCommands.remove,
};

const syncPairCommands = kind("sync_pair", "sync_pairs");

export const syncPairs = {
  create: syncPairCommands.create,
  update: syncPairCommands.update,
  list: () => syncPairCommands.listAll({}),
  remove: syncPairCommands.remove,
};

// Checks the master password without touching the session; false for a wrong one.
export const verifyMasterPassword = (password: string) => invoke("verify_master_password", { password });
