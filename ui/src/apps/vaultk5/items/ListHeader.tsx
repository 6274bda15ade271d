import { Plus, Search, type LucideIcon } from "lucide-react";
import { searchField, smallButton } from "./common";

interface Props {
  icon: LucideIcon;
  heading: string;
  count: string;
  searchPlaceholder: string;
  search: string;
  onSearch: (search: string) => void;
  newLabel: string;
  onCreate: () => void;
}

// A list tab's head: what it lists and how many, its search and its New button.
export function ListHeader({
  icon: Icon,
  heading,
  count,
  searchPlaceholder,
  search,
  onSearch,
  newLabel,
  onCreate,
}: Props) {
  return (
    <header className="flex flex-wrap items-center gap-3 border-b border-default px-5 py-3">
      <Icon size={20} className="text-accent" />
      <div className="mr-auto">
        <p className="text-xs font-semibold tracking-wide text-tertiary uppercase">{heading}</p>
        <p className="text-sm text-secondary">{count}</p>
      </div>
      <div className="relative w-64">
        <Search size={16} className="absolute top-1/2 left-3 -translate-y-1/2 text-tertiary" />
        <input
          className={searchField}
          placeholder={searchPlaceholder}
          value={search}
          onChange={(event) => onSearch(event.target.value)}
        />
      </div>
      <button type="button" onClick={onCreate} className={smallButton}>
        <Plus size={16} />
        {newLabel}
      </button>
    </header>
  );
}
