import { File, List, X } from "lucide-react";
import { iconButton } from "../../components/ui";
import { Card } from "./Card";
import { baseName } from "./paths";

// The files and folders picked so far, each with its own remove button.
export function SelectedItemsCard({ sources, onRemove }: { sources: string[]; onRemove: (index: number) => void }) {
  return (
    <Card title="Selected Items" icon={List} aside={`${sources.length} ${sources.length === 1 ? "Item" : "Items"}`}>
      <ul className="flex max-h-48 flex-col gap-1 overflow-auto" aria-label="Selected items">
        {sources.map((path, index) => (
          <li key={index} className="flex items-center gap-2 rounded-md px-2 py-1 text-sm hover:bg-hover" title={path}>
            <File size={14} className="shrink-0 text-tertiary" aria-hidden />
            <span className="min-w-0 flex-1 truncate">{baseName(path)}</span>
            <button
              type="button"
              aria-label={`Remove ${baseName(path)}`}
              className={`${iconButton} h-6 w-6`}
              onClick={() => onRemove(index)}
            >
              <X size={14} />
            </button>
          </li>
        ))}
      </ul>
    </Card>
  );
}
