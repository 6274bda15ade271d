import { useCallback, useState } from "react";
import { loadItems, removeItem } from "../../../store/vault";
import { capitalized, kindOf, matches, type ItemKindKey, type VaultItem } from "../kinds";
import { DeletePrompt } from "../Prompt";
import { useProjectList } from "../useProjectList";
import { EmptyState, Loading, smallButton } from "./common";
import { ItemRow } from "./ItemRow";
import { itemTitle } from "./itemText";
import { ListHeader } from "./ListHeader";
import { VaultItemDialog } from "./VaultItemDialog";

const SEARCHED = ["name", "title", "username", "host", "command", "description"];

interface Props {
  projectId: string;
  kind: ItemKindKey;
}

export function ItemList({ projectId, kind }: Props) {
  const info = kindOf(kind);
  const fetch = useCallback(() => loadItems(info, projectId), [info, projectId]);
  const items = useProjectList(`${projectId}/${kind}`, projectId, fetch);
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<{ item: VaultItem | null } | null>(null);
  const [deleting, setDeleting] = useState<VaultItem | null>(null);

  if (items === null) return <Loading text={`Loading ${info.nouns}...`} />;
  const shown = search ? items.filter((item) => matches(item, SEARCHED, search)) : items;
  const create = () => setEditing({ item: null });

  return (
    <section aria-label={info.listHeading} className="flex h-full flex-col">
      <ListHeader
        icon={info.icon}
        heading={info.listHeading}
        count={`${items.length} ${items.length === 1 ? info.noun : info.nouns}`}
        searchPlaceholder={`Search ${info.nouns}...`}
        search={search}
        onSearch={setSearch}
        newLabel={`New ${capitalized(info.noun)}`}
        onCreate={create}
      />
      <div className="scrollbar-thin min-h-0 flex-1 overflow-y-auto p-4">
        {shown.length === 0 ? (
          search ? (
            <EmptyState icon={info.icon} heading="No results found" line={`No ${info.nouns} match your search`} />
          ) : (
            <EmptyState
              icon={info.icon}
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
              <ItemRow
                key={item.id}
                kind={kind}
                info={info}
                item={item}
                onEdit={() => setEditing({ item })}
                onDelete={() => setDeleting(item)}
              />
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
          name={itemTitle(deleting)}
          confirmText="Delete"
          onCancel={() => setDeleting(null)}
          onConfirm={() => void removeItem(info, deleting)}
        />
      )}
    </section>
  );
}
