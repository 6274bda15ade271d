import { Command, FileText, Key, KeySquare, Terminal, type LucideIcon } from "lucide-react";
import { vaultApiKeys, vaultCommands, vaultCredentials, vaultNotes, vaultSshRecords } from "../../lib/api/vault";
import type { VaultTabType } from "../../store/types";

// Any project item, as the generic screens see it.
export interface VaultItem {
  id: string;
  projectId: string;
  createdAt: string;
  updatedAt: string;
  [field: string]: unknown;
}

interface KindCommands {
  list(projectId: string): Promise<VaultItem[]>;
  create(input: object): Promise<VaultItem>;
  update(id: string, input: object): Promise<VaultItem>;
  remove(id: string): Promise<null>;
}

export type ItemKindKey = "credentials" | "ssh" | "apikeys" | "commands";
export type KindKey = "notes" | ItemKindKey;

export interface Kind {
  key: KindKey;
  // What one item and several are called in the screens' texts.
  noun: string;
  nouns: string;
  tabLabel: string;
  listHeading: string;
  icon: LucideIcon;
  listTab: VaultTabType;
  commands: KindCommands;
  // The fields the dashboard's filter looks in.
  dashboardFields: string[];
}

// Each typed domain module, seen through the generic item shape the shared screens use.
const kind = (k: Omit<Kind, "commands"> & { commands: unknown }): Kind => k as Kind;

export const KINDS: Kind[] = [
  kind({ key: "notes", noun: "note", nouns: "notes", tabLabel: "Notes", listHeading: "All Notes", icon: FileText, listTab: "notes-list",
    commands: vaultNotes, dashboardFields: ["title", "content"] }),
  kind({ key: "credentials", noun: "credential", nouns: "credentials", tabLabel: "Credentials", listHeading: "All Credentials", icon: Key,
    listTab: "credentials-list", commands: vaultCredentials, dashboardFields: ["name", "username"] }),
  kind({ key: "ssh", noun: "SSH record", nouns: "SSH records", tabLabel: "SSH", listHeading: "All SSH Records", icon: Terminal, listTab: "ssh-list",
    commands: vaultSshRecords, dashboardFields: ["name", "host"] }),
  kind({ key: "apikeys", noun: "API key", nouns: "API keys", tabLabel: "API Keys", listHeading: "All API Keys", icon: KeySquare,
    listTab: "apikeys-list", commands: vaultApiKeys, dashboardFields: ["name"] }),
  kind({ key: "commands", noun: "command", nouns: "commands", tabLabel: "Commands", listHeading: "All Commands", icon: Command,
    listTab: "commands-list", commands: vaultCommands, dashboardFields: ["name", "command"] }),
];

export function kindOf(key: KindKey): Kind {
  return KINDS.find((k) => k.key === key)!;
}

// Every word with a capital first letter: "SSH record" gives "SSH Record".
export const capitalized = (text: string) => text.replace(/(^|\s)(\S)/g, (_, space: string, first: string) => space + first.toUpperCase());

// Whether any of the fields that hold text contains the filter, without regard to case.
export function matches(item: VaultItem, fields: string[], filter: string): boolean {
  const needle = filter.toLowerCase();
  return fields.some((field) => {
    const value = item[field];
    return typeof value === "string" && value.toLowerCase().includes(needle);
  });
}

export const DASHBOARD_LIMIT = 10;

// The dashboard's cards of one kind: the matching items, newest change first, at most ten.
export function recentItems(items: VaultItem[], fields: string[], filter: string): VaultItem[] {
  const stamp = (item: VaultItem) => item.updatedAt || item.createdAt || "";
  return items
    .filter((item) => !filter || matches(item, fields, filter))
    .map((item, at) => ({ item, at }))
    .sort((a, b) => (stamp(a.item) < stamp(b.item) ? 1 : stamp(a.item) > stamp(b.item) ? -1 : a.at - b.at))
    .slice(0, DASHBOARD_LIMIT)
    .map(({ item }) => item);
}
