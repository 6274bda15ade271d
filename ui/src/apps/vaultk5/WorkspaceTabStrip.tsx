import { X } from "lucide-react";
import type { VaultTab, VaultWorkspace } from "../../store/types";

interface Props {
  workspace: VaultWorkspace;
  onSelect: (tab: VaultTab) => void;
  onClose: (tab: VaultTab) => void;
}

// The workspace's open tabs, an unsaved one marked with a dot.
export function WorkspaceTabStrip({ workspace, onSelect, onClose }: Props) {
  return (
    <div
      role="tablist"
      aria-label="Workspace tabs"
      className="scrollbar-thin flex min-w-0 flex-1 items-stretch overflow-x-auto"
    >
      {workspace.tabs.map((tab) => {
        const active = tab.id === workspace.activeTabId;
        return (
          <div
            key={tab.id}
            className={`group flex max-w-[14rem] shrink-0 items-center border-r border-default ${active ? "bg-primary text-primary" : "text-secondary hover:bg-hover"}`}
          >
            <button
              type="button"
              role="tab"
              aria-selected={active}
              data-tab-id={tab.id}
              onClick={() => onSelect(tab)}
              className="min-w-0 truncate py-2 pr-1 pl-3 text-sm whitespace-pre"
            >
              {tab.title}
              {tab.isModified && " •"}
            </button>
            <button
              type="button"
              aria-label={`Close tab ${tab.title}`}
              title="Close tab"
              onClick={() => onClose(tab)}
              className="mr-1 rounded p-1 opacity-0 group-hover:opacity-100 focus:opacity-100 hover:bg-hover"
            >
              <X size={13} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
