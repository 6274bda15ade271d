import { useState } from "react";
import { Plus, Search } from "lucide-react";
import { capitalized, kindOf, type ItemKindKey, type KindKey, type VaultItem } from "../kinds";
import { openNote, openTab } from "../tabs";
import { useProjectDashboard } from "../useProjectDashboard";
import { Loading, searchField, smallButton } from "./common";
import { textOf } from "./itemText";
import { KindTabs } from "./KindTabs";
import { ProjectSummary } from "./ProjectSummary";
import { RecentItems } from "./RecentItems";
import { VaultItemDialog } from "./VaultItemDialog";

interface Props {
  workspaceId: string;
  projectId: string;
  onEditProject: () => void;
}

export function ProjectDashboard({ workspaceId, projectId, onEditProject }: Props) {
  const { project, lists } = useProjectDashboard(projectId);
  const [selected, setSelected] = useState<KindKey>("notes");
  const [filter, setFilter] = useState("");
  const [editing, setEditing] = useState<{ kind: ItemKindKey; item: VaultItem | null } | null>(null);

  if (!project) return <Loading text="Loading project..." />;
  const kind = kindOf(selected);

  const create = () => (kind.key === "notes" ? openNote(workspaceId) : setEditing({ kind: kind.key, item: null }));
  const open = (item: VaultItem) =>
    kind.key === "notes"
      ? openNote(workspaceId, { id: item.id, title: textOf(item.title) })
      : setEditing({ kind: kind.key, item });

  return (
    <section aria-label="Project dashboard" className="scrollbar-thin h-full overflow-y-auto p-6">
      <ProjectSummary project={project} onEditProject={onEditProject} />
      <KindTabs selected={selected} onSelect={setSelected} lists={lists} />

      <div className="mb-4 flex items-center gap-3">
        <div className="relative flex-1">
          <Search size={16} className="absolute top-1/2 left-3 -translate-y-1/2 text-tertiary" />
          <input
            className={searchField}
            placeholder={`Filter ${kind.nouns}...`}
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
          />
        </div>
        <button type="button" onClick={create} className={smallButton}>
          <Plus size={16} />
          New {capitalized(kind.noun)}
        </button>
      </div>

      <RecentItems
        kind={kind}
        all={lists?.[selected] ?? []}
        filter={filter}
        onCreate={create}
        onOpen={open}
        onViewAll={() => openTab(workspaceId, kind.listTab, kind.listHeading)}
      />
      {editing && (
        <VaultItemDialog
          kind={editing.kind}
          projectId={projectId}
          item={editing.item}
          onClose={() => setEditing(null)}
          onSaved={() => setEditing(null)}
        />
      )}
    </section>
  );
}
