import { useCallback, useEffect, useState } from "react";
import { Copy, Plus, Search, SquarePen } from "lucide-react";
import type { VaultProject } from "../../../lib/contract/records";
import { loadAllItems, loadProject } from "../../../store/vault";
import { projectColor } from "../appearance";
import { ProjectGlyph } from "../ProjectGlyph";
import { useVaultChanges } from "../changes";
import {
  capitalized,
  DASHBOARD_LIMIT,
  KINDS,
  recentItems,
  type ItemKindKey,
  type Kind,
  type KindKey,
  type VaultItem,
} from "../kinds";
import { openNote, openTab } from "../tabs";
import { copyCommand, EmptyState, Loading, rowAction, searchField, smallButton } from "./common";
import { VaultItemDialog } from "./VaultItemDialog";

interface Props {
  workspaceId: string;
  projectId: string;
  onEditProject: () => void;
}

type Lists = Record<KindKey, VaultItem[]>;
const str = (value: unknown) => (typeof value === "string" ? value : "");

const RISK_TONE: Record<string, string> = {
  high: "bg-red-500/15 text-red-600 dark:text-red-400",
  medium: "bg-yellow-500/15 text-yellow-700 dark:text-yellow-300",
};

function Card({ kind, item }: { kind: Kind; item: VaultItem }) {
  const Icon = kind.icon;
  switch (kind.key) {
    case "notes":
      return (
        <>
          <p className="truncate text-sm font-semibold text-primary">{str(item.title)}</p>
          {/* as stored, as text: markup shows as characters and is never read as markup */}
          <p className="mt-1 line-clamp-2 text-xs break-words text-secondary">{str(item.content)}</p>
        </>
      );
    case "commands": {
      const risk = str(item.riskLevel);
      return (
        <div className="flex items-start gap-2">
          <Icon size={16} className="mt-0.5 shrink-0 text-accent" />
          <div className="min-w-0 flex-1">
            <p className="truncate text-sm font-semibold text-primary">{str(item.name)}</p>
            <p className="truncate font-mono text-xs text-secondary">{str(item.description) || str(item.command)}</p>
            <div className="mt-1 flex gap-1.5">
              {str(item.shellType) && (
                <span className="rounded bg-tertiary px-1.5 py-0.5 text-[0.65rem] text-secondary">
                  {str(item.shellType)}
                </span>
              )}
              {risk && (
                <span
                  className={`rounded px-1.5 py-0.5 text-[0.65rem] ${RISK_TONE[risk] ?? "bg-green-500/15 text-green-700 dark:text-green-400"}`}
                >
                  {risk}
                </span>
              )}
            </div>
          </div>
          <button
            type="button"
            title="Copy command"
            aria-label="Copy command"
            className={rowAction}
            onClick={(event) => {
              event.stopPropagation();
              void copyCommand(str(item.command));
            }}
          >
            <Copy size={15} />
          </button>
        </div>
      );
    }
    default: {
      const line =
        kind.key === "credentials"
          ? str(item.username)
          : kind.key === "ssh"
            ? `${str(item.username)}@${str(item.host)}:${String(item.port ?? "")}`
            : "";
      return (
        <div className="flex items-start gap-2">
          <Icon size={16} className="mt-0.5 shrink-0 text-accent" />
          <div className="min-w-0">
            <p className="truncate text-sm font-semibold text-primary">{str(item.name)}</p>
            {line && <p className="truncate text-xs text-secondary">{line}</p>}
          </div>
        </div>
      );
    }
  }
}

export function ProjectDashboard({ workspaceId, projectId, onEditProject }: Props) {
  const [project, setProject] = useState<VaultProject | null>(null);
  const [lists, setLists] = useState<Lists | null>(null);
  const [selected, setSelected] = useState<KindKey>("notes");
  const [filter, setFilter] = useState("");
  const [editing, setEditing] = useState<{ kind: ItemKindKey; item: VaultItem | null } | null>(null);

  const loadLists = useCallback(
    () =>
      loadAllItems(KINDS, projectId).then((loaded) => {
        if (loaded) setLists(Object.fromEntries(KINDS.map((kind, at) => [kind.key, loaded[at]])) as Lists);
      }),
    [projectId],
  );

  useEffect(() => {
    let live = true;
    void loadProject(projectId).then((loaded) => {
      if (live && loaded) setProject(loaded);
    });
    void loadLists();
    return () => {
      live = false;
    };
  }, [projectId, loadLists]);
  useVaultChanges(projectId, loadLists);

  if (!project) return <Loading text="Loading project..." />;
  const kind = KINDS.find((k) => k.key === selected)!;
  const all = lists?.[selected] ?? [];
  const shown = recentItems(all, kind.dashboardFields, filter);
  const color = projectColor(project);
  const singular = capitalized(kind.noun);

  const create = () => (kind.key === "notes" ? openNote(workspaceId) : setEditing({ kind: kind.key, item: null }));
  const open = (item: VaultItem) =>
    kind.key === "notes"
      ? openNote(workspaceId, { id: item.id, title: str(item.title) })
      : setEditing({ kind: kind.key, item });

  return (
    <section aria-label="Project dashboard" className="scrollbar-thin h-full overflow-y-auto p-6">
      <p className="text-xs font-semibold tracking-wide text-tertiary uppercase">Project</p>
      <h1 className="mb-4 truncate text-2xl font-bold text-primary">{project.name}</h1>
      <div className="mb-6 flex items-center gap-4 rounded-2xl border border-default bg-primary p-4">
        <div
          className="flex h-14 w-14 shrink-0 items-center justify-center rounded-xl border text-2xl"
          style={{ backgroundColor: `${color}22`, color, borderColor: `${color}55` }}
        >
          <ProjectGlyph project={project} size={28} />
        </div>
        <div className="min-w-0 flex-1">
          <p className="truncate font-semibold text-primary">{project.name}</p>
          <p className="text-sm break-words text-secondary">{project.description || "No description provided"}</p>
        </div>
        <button
          type="button"
          title="Edit project"
          aria-label="Edit project"
          onClick={onEditProject}
          className="rounded-lg p-2 text-tertiary hover:bg-hover hover:text-primary"
        >
          <SquarePen size={18} />
        </button>
      </div>

      <div role="tablist" aria-label="Item kinds" className="mb-4 flex flex-wrap gap-2">
        {KINDS.map((k) => {
          const Icon = k.icon;
          const active = k.key === selected;
          return (
            <button
              key={k.key}
              type="button"
              role="tab"
              aria-selected={active}
              onClick={() => setSelected(k.key)}
              className={`inline-flex items-center gap-2 rounded-lg px-3 py-1.5 text-sm transition ${active ? "bg-accent text-white" : "bg-primary text-secondary hover:bg-hover"}`}
            >
              <Icon size={15} />
              {k.tabLabel}
              <span
                data-testid={`count-${k.key}`}
                className={`rounded-full px-1.5 text-xs ${active ? "bg-white/20" : "bg-tertiary"}`}
              >
                {lists?.[k.key].length ?? 0}
              </span>
            </button>
          );
        })}
      </div>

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
          New {singular}
        </button>
      </div>

      {shown.length === 0 ? (
        <EmptyState
          icon={kind.icon}
          heading={`No ${kind.nouns} yet`}
          line={filter ? `No ${kind.nouns} match your search` : `Create your first ${kind.noun} to get started`}
        >
          {!filter && (
            <button type="button" onClick={create} className={`${smallButton} mt-3`}>
              Create {singular}
            </button>
          )}
        </EmptyState>
      ) : (
        <>
          {!filter && (
            <div className="mb-2 flex items-center gap-2">
              <h2 className="text-sm font-semibold text-primary">Recent {capitalized(kind.nouns)}</h2>
              <span className="text-xs text-tertiary">
                (showing {shown.length} of {all.length})
              </span>
              {all.length > DASHBOARD_LIMIT && (
                <button
                  type="button"
                  onClick={() => openTab(workspaceId, kind.listTab, kind.listHeading)}
                  className="ml-auto text-sm font-medium text-accent hover:underline"
                >
                  View all →
                </button>
              )}
            </div>
          )}
          <ul data-testid="dashboard-items" className="grid gap-3 md:grid-cols-2">
            {shown.map((item) => (
              <li
                key={item.id}
                data-item-id={item.id}
                onClick={() => open(item)}
                className="group cursor-pointer rounded-xl border border-default bg-primary p-3 transition hover:border-accent"
              >
                <Card kind={kind} item={item} />
              </li>
            ))}
          </ul>
        </>
      )}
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
