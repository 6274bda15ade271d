import { capitalized, DASHBOARD_LIMIT, recentItems, type Kind, type VaultItem } from "../kinds";
import { EmptyState, smallButton } from "./common";
import { DashboardItemCard } from "./DashboardItemCard";

interface Props {
  kind: Kind;
  // Every item of the kind; the newest few, or those the filter finds, show.
  all: VaultItem[];
  filter: string;
  onCreate: () => void;
  onOpen: (item: VaultItem) => void;
  onViewAll: () => void;
}

// The dashboard's cards of the selected kind.
export function RecentItems({ kind, all, filter, onCreate, onOpen, onViewAll }: Props) {
  const shown = recentItems(all, kind.dashboardFields, filter);
  if (shown.length === 0) {
    return (
      <EmptyState
        icon={kind.icon}
        heading={`No ${kind.nouns} yet`}
        line={filter ? `No ${kind.nouns} match your search` : `Create your first ${kind.noun} to get started`}
      >
        {!filter && (
          <button type="button" onClick={onCreate} className={`${smallButton} mt-3`}>
            Create {capitalized(kind.noun)}
          </button>
        )}
      </EmptyState>
    );
  }
  return (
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
              onClick={onViewAll}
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
            onClick={() => onOpen(item)}
            className="group cursor-pointer rounded-xl border border-default bg-primary p-3 transition hover:border-accent"
          >
            <DashboardItemCard kind={kind} item={item} />
          </li>
        ))}
      </ul>
    </>
  );
}
