import { useCallback, useEffect, useState } from "react";
import { Copy, Pen, Plus, Search, Trash2 } from "lucide-react";
import { copySecret } from "../../../store/secretClipboard";
import { loadItems, removeItem } from "../../../store/vault";
import { capitalized, kindOf, matches, type ItemKindKey, type VaultItem } from "../kinds";
import { useVaultChanges } from "../changes";
import { DeletePrompt } from "../Prompt";
import { copyCommand, EmptyState, Loading, rowAction, searchField, smallButton } from "./common";
import { VaultItemDialog } from "./VaultItemDialog";

const SEARCHED = ["name", "title", "username", "host", "command", "description"];

const str = (value: unknown) => (typeof value === "string" && value ? value : "");

function rowTitle(item: VaultItem): string {
  return str(item.name) || str(item.title) || "Untitled";
}

// The secret a row copies, and what it is called.
const ROW_SECRET: Partial<Record<ItemKindKey, { key: string; label: string }>> = {
  credentials: { key: "password", label: "Password" },
  ssh: { key: "password", label: "Password" },
  apikeys: { key: "keyValue", label: "API Key" },
};

function subtitle(kind: ItemKindKey, item: VaultItem): string {
  switch (kind) {
    case "credentials":
      return str(item.username) || str(item.url);
    case "ssh":
      return `${str(item.username)}@${str(item.host)}:${String(item.port ?? "")}`;
    case "apikeys":
      return str(item.notes) || "No description";
    case "commands":
      return str(item.description) || str(item.command);
  }
}

interface Props {
  projectId: string;
  kind: ItemKindKey;
}

export function ItemList({ projectId, kind }: Props) {
  const info = kindOf(kind);
  const [items, setItems] = useState<VaultItem[] | null>(null);
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<{ item: VaultItem | null } | null>(null);
  const [deleting, setDeleting] = useState<VaultItem | null>(null);

  // Another list starts empty until it loads.
  const [shownList, setShownList] = useState(`${projectId}/${kind}`);
  if (shownList !== `${projectId}/${kind}`) {
    setShownList(`${projectId}/${kind}`);
    setItems(null);
  }

  const load = useCallback(
    () => loadItems(info, projectId).then((loaded) => setItems((current) => loaded ?? current ?? [])),
    [info, projectId],
  );

  useEffect(() => {
    void load();
  }, [load]);
  useVaultChanges(projectId, load);

  const remove = (item: VaultItem) => removeItem(info, item);

  if (items === null) return <Loading text={`Loading ${info.nouns}...`} />;
  const shown = search ? items.filter((item) => matches(item, SEARCHED, search)) : items;
  const Icon = info.icon;
  const secret = ROW_SECRET[kind];
  const create = () => setEditing({ item: null });

  return (
    <section aria-label={info.listHeading} className="flex h-full flex-col">
      <header className="flex flex-wrap items-center gap-3 border-b border-default px-5 py-3">
        <Icon size={20} className="text-accent" />
        <div className="mr-auto">
          <p className="text-xs font-semibold tracking-wide text-tertiary uppercase">{info.listHeading}</p>
          <p className="text-sm text-secondary">
            {items.length} {items.length === 1 ? info.noun : info.nouns}
          </p>
        </div>
        <div className="relative w-64">
          <Search size={16} className="absolute top-1/2 left-3 -translate-y-1/2 text-tertiary" />
          <input
            className={searchField}
            placeholder={`Search ${info.nouns}...`}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </div>
        <button type="button" onClick={create} className={smallButton}>
          <Plus size={16} />
          New {capitalized(info.noun)}
        </button>
      </header>
      <div className="scrollbar-thin min-h-0 flex-1 overflow-y-auto p-4">
        {shown.length === 0 ? (
          search ? (
            <EmptyState icon={Icon} heading="No results found" line={`No ${info.nouns} match your search`} />
          ) : (
            <EmptyState
              icon={Icon}
              heading={`No ${info.nouns} yet`}
              line={`Create your first ${info.noun} to get started`}
            >
              <button type="button" onClick={create} className={`${smallButton} mt-3`}>
                Create {capitalized(info.noun)}
              </button>
            </EmptyState>
          )
        ) : (
          <ul className="space-y-2">
            {shown.map((item) => (
              <li
                key={item.id}
                data-item-id={item.id}
                className="group flex items-center gap-3 rounded-xl border border-default bg-primary px-4 py-3"
              >
                <Icon size={18} className="shrink-0 text-accent" />
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium text-primary">{rowTitle(item)}</p>
                  <p className="truncate text-xs text-secondary">{subtitle(kind, item)}</p>
                </div>
                {secret && str(item[secret.key]) && (
                  <button
                    type="button"
                    title={`Copy ${secret.label}`}
                    aria-label={`Copy ${secret.label}`}
                    onClick={() => void copySecret(str(item[secret.key]), secret.label)}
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
                    onClick={() => void copyCommand(str(item.command))}
                    className={rowAction}
                  >
                    <Copy size={16} />
                  </button>
                )}
                <button
                  type="button"
                  title="Edit"
                  aria-label="Edit"
                  onClick={() => setEditing({ item })}
                  className={rowAction}
                >
                  <Pen size={16} />
                </button>
                <button
                  type="button"
                  title="Delete"
                  aria-label="Delete"
                  onClick={() => setDeleting(item)}
                  className={rowAction}
                >
                  <Trash2 size={16} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {editing && (
        <VaultItemDialog
          kind={kind}
          projectId={projectId}
          item={editing.item}
          onClose={() => setEditing(null)}
          onSaved={() => setEditing(null)}
        />
      )}
      {deleting && (
        <DeletePrompt
          heading={`Delete ${info.noun}?`}
          name={rowTitle(deleting)}
          confirmText="Delete"
          onCancel={() => setDeleting(null)}
          onConfirm={() => void remove(deleting)}
        />
      )}
    </section>
  );
}
