import type { ItemKindKey, VaultItem } from "../kinds";

// An item's field as text: empty when it is missing or not text.
export const textOf = (value: unknown) => (typeof value === "string" ? value : "");

export function itemTitle(item: VaultItem): string {
  return textOf(item.name) || textOf(item.title) || "Untitled";
}

export function sshTarget(item: VaultItem): string {
  return `${textOf(item.username)}@${textOf(item.host)}:${String(item.port ?? "")}`;
}

// The line under an item's name in its list.
export function itemSubtitle(kind: ItemKindKey, item: VaultItem): string {
  switch (kind) {
    case "credentials":
      return textOf(item.username) || textOf(item.url);
    case "ssh":
      return sshTarget(item);
    case "apikeys":
      return textOf(item.notes) || "No description";
    case "commands":
      return textOf(item.description) || textOf(item.command);
  }
}
