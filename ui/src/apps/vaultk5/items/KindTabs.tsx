import { KINDS, type KindKey } from "../kinds";
import type { KindLists } from "../useProjectDashboard";

interface Props {
  selected: KindKey;
  onSelect: (kind: KindKey) => void;
  // None until they load: each counts 0.
  lists: KindLists | null;
}

// The dashboard's kinds, each with how many items it has.
export function KindTabs({ selected, onSelect, lists }: Props) {
  return (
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
            onClick={() => onSelect(k.key)}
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
  );
}
