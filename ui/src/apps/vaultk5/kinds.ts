import { Command, FileText, Key, KeySquare, Terminal, type LucideIcon } from "lucide-react";
import type { VaultTabType } from "../../store/types";
import { ITEM_COMMANDS, type ItemKind, type VaultItem } from "../../store/vault";

export type { VaultItem };

export type KindKey = keyof typeof ITEM_COMMANDS;
export type ItemKindKey = Exclude<KindKey, "notes">;

// `noun` and `nouns`: what one item and several are called in the screens' texts.
export interface Kind extends ItemKind {
  key: KindKey;
  tabLabel: string;
  listHeading: string;
  icon: LucideIcon;
  listTab: VaultTabType;
  // The fields the dashboard's filter looks in.
  dashboardFields: string[];
}

// The commands come from the store's table of item kinds.
const kind = (k: Omit<Kind, "commands">): Kind => ({ ...k, commands: ITEM_COMMANDS[k.key] });

export const KINDS: Kind[] = [
  kind({
    key: "notes",
    noun: "note",
    nouns: "notes",
    tabLabel: "Notes",
    listHeading: "All Notes",
    icon: FileText,
    listTab: "notes-list",
    dashboardFields: ["title", "content"],
  }),
  kind({
    key: "credentials",
    noun: "credential",
    nouns: "credentials",
    tabLabel: "Credentials",
    listHeading: "All Credentials",
    icon: Key,
    listTab: "credentials-list",
    dashboardFields: ["name", "username"],
  }),
  kind({
    key: "ssh",
    noun: "SSH record",
    nouns: "SSH records",
    tabLabel: "SSH",
    listHeading: "All SSH Records",
    icon: Terminal,
    listTab: "ssh-list",
    dashboardFields: ["name", "host"],
  }),
  kind({
    key: "apikeys",
    noun: "API key",
    nouns: "API keys",
    tabLabel: "API Keys",
    listHeading: "All API Keys",
    icon: KeySquare,
    listTab: "apikeys-list",
    dashboardFields: ["name"],
  }),
  kind({
    key: "commands",
    noun: "command",
    nouns: "commands",
    tabLabel: "Commands",
    listHeading: "All Commands",
    icon: Command,
    listTab: "commands-list",
    dashboardFields: ["name", "command"],
  }),
];

export function kindOf(key: KindKey): Kind {
  return KINDS.find((k) => k.key === key)!;
}

// Every word with a capital first letter: "SSH record" gives "SSH Record".
export const capitalized = (text: string) =>
  text.replace(/(^|\s)(\S)/g, (_, space: string, first: string) => space + first.toUpperCase());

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
