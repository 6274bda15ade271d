import { Folder } from "lucide-react";
import { secondaryButton } from "../../components/ui";
import type { VaultTabType } from "../../store/types";
import { NEW_TAB_ENTRIES } from "./tabs";

// The body's shortcuts when no tab is open.
const START_TABS = NEW_TAB_ENTRIES.filter((entry) =>
  ["dashboard", "notes-list", "credentials-list", "commands-list", "whiteboard"].includes(entry.type),
);

export function WorkspaceStart({
  projectName,
  onAdd,
}: {
  projectName: string;
  onAdd: (type: VaultTabType, title: string) => void;
}) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
      <Folder size={40} className="text-tertiary" />
      <h2 className="text-lg font-semibold text-primary">{projectName}</h2>
      <p className="text-sm text-secondary">Open a tab to start working with your vault</p>
      <div className="mt-2 flex flex-wrap justify-center gap-2">
        {START_TABS.map(({ type, title, icon: Icon }) => (
          <button key={type} type="button" onClick={() => onAdd(type, title)} className={secondaryButton}>
            <Icon size={16} />
            {title}
          </button>
        ))}
      </div>
    </div>
  );
}
