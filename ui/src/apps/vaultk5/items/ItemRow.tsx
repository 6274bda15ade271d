import { Copy, Pen, Trash2 } from "lucide-react";
import { copySecret } from "../../../store/secretClipboard";
import type { ItemKindKey, Kind, VaultItem } from "../kinds";
import { copyCommand, rowAction } from "./common";
import { itemSubtitle, itemTitle, textOf } from "./itemText";

// The secret a row copies, and what it is called.
const ROW_SECRET: Partial<Record<ItemKindKey, { key: string; label: string }>> = {
  credentials: { key: "password", label: "Password" },
  ssh: { key: "password", label: "Password" },
  apikeys: { key: "keyValue", label: "API Key" },
};

interface Props {
  kind: ItemKindKey;
  info: Kind;
  item: VaultItem;
  onEdit: () => void;
  onDelete: () => void;
}

// One item of a list tab, with its copy, edit and delete buttons.
export function ItemRow({ kind, info, item, onEdit, onDelete }: Props) {
  const Icon = info.icon;
  const secret = ROW_SECRET[kind];
  return (
    <li
      data-item-id={item.id}
      className="group flex items-center gap-3 rounded-xl border border-default bg-primary px-4 py-3"
    >
      <Icon size={18} className="shrink-0 text-accent" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-primary">{itemTitle(item)}</p>
        <p className="truncate text-xs text-secondary">{itemSubtitle(kind, item)}</p>
      </div>
      {secret && textOf(item[secret.key]) && (
        <button
          type="button"
          title={`Copy ${secret.label}`}
          aria-label={`Copy ${secret.label}`}
          onClick={() => void copySecret(textOf(item[secret.key]), secret.label)}
          className={rowAction}
        >
          <Copy size={16} />
        </button>
      )}
      {kind === "commands" && (
        <button
          type="button"
          title="Copy command"
          aria-label="Copy command"
          onClick={() => void copyCommand(textOf(item.command))}
          className={rowAction}
        >
          <Copy size={16} />
        </button>
      )}
      <button type="button" title="Edit" aria-label="Edit" onClick={onEdit} className={rowAction}>
        <Pen size={16} />
      </button>
      <button type="button" title="Delete" aria-label="Delete" onClick={onDelete} className={rowAction}>
        <Trash2 size={16} />
      </button>
    </li>
  );
}
