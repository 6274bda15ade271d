import { useState } from "react";
import { Plus, Wrench, X } from "lucide-react";
import { MarkBadge } from "../../../components/MarksFields";
import { useOutsidePress } from "../../../hooks/useOutsidePress";
import { useServerMarks } from "../../../hooks/useServerMarks";
import { useAppStore } from "../../../store/appStore";
import type { OpenerKind } from "../../../store/openers";
import type { Workspace, WorkspaceTab } from "../../../store/types";
import { LOCAL_SERVER_ID, workspaceStore } from "../../../store/workspaces";
import { PaneToolbar } from "./PaneToolbar";
import { SaveQuickHostButton } from "./SaveQuickHostButton";
import { SerialConsoleButton } from "./SerialConsoleButton";
import type { TabOpener } from "./useTabOpener";

const NEW_TAB_ENTRIES: { kind: OpenerKind; label: string; detail: string }[] = [
  { kind: "terminal", label: "Terminal", detail: "Open SSH terminal" },
  { kind: "sftp", label: "SFTP Browser", detail: "Browse remote files" },
  { kind: "insights", label: "Server Insights", detail: "Monitor server metrics" },
  { kind: "tools", label: "Tools", detail: "Port forwarding, SSH keys, passwords" },
];

// The workspace's top bar: new tab, its tabs, the pane switches, tools, the server and closing.
export function WorkspaceTabBar({
  workspace,
  opener,
  onCloseTab,
  onCloseWorkspace,
}: {
  workspace: Workspace;
  opener: TabOpener;
  onCloseTab: (tab: WorkspaceTab) => void;
  onCloseWorkspace: () => void;
}) {
  const isLocal = workspace.serverId === LOCAL_SERVER_ID;
  const hasTabs = workspace.tabs.length > 0;
  return (
    <div className="flex h-10 shrink-0 items-center gap-1 border-b border-default bg-primary px-2">
      {hasTabs && <NewTabMenu workspace={workspace} opener={opener} />}
      <div role="tablist" className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto">
        {workspace.tabs.map((tab) => (
          <WorkspaceTabButton
            key={tab.id}
            workspace={workspace}
            tab={tab}
            active={tab.id === workspace.activeTabId}
            onClose={() => onCloseTab(tab)}
          />
        ))}
      </div>
      {hasTabs && <PaneToolbar workspace={workspace} />}
      {isLocal && <SerialConsoleButton workspaceId={workspace.id} />}
      <button
        type="button"
        title="Tools"
        onClick={opener.run(workspace.id, "tools")}
        className="flex h-7 items-center gap-1 rounded-md px-2 text-sm text-secondary hover:bg-hover"
      >
        <Wrench size={14} /> Tools
      </button>
      <ServerLabel workspace={workspace} />
      {workspace.quick && <SaveQuickHostButton workspaceId={workspace.id} />}
      <button
        type="button"
        title="Close Workspace"
        aria-label="Close Workspace"
        onClick={onCloseWorkspace}
        className="ml-1 flex h-7 w-7 items-center justify-center rounded-md text-tertiary hover:bg-hover hover:text-red-500"
      >
        <X size={16} />
      </button>
    </div>
  );
}

// The plus button: a local workspace opens another shell, a server's offers what to open.
function NewTabMenu({ workspace, opener: { run } }: { workspace: Workspace; opener: TabOpener }) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useOutsidePress<HTMLDivElement>(menuOpen, setMenuOpen);
  const isLocal = workspace.serverId === LOCAL_SERVER_ID;
  return (
    <div ref={menu} className="relative">
      <button
        type="button"
        title={isLocal ? "New Local Terminal" : "New Tab"}
        aria-label={isLocal ? "New Local Terminal" : "New Tab"}
        onClick={isLocal ? run(workspace.id, "terminal") : () => setMenuOpen(!menuOpen)}
        className="flex h-7 w-7 items-center justify-center rounded-md text-secondary hover:bg-hover hover:text-primary"
      >
        <Plus size={16} />
      </button>
      {menuOpen && (
        <div
          role="menu"
          className="absolute top-full left-0 z-30 mt-1 w-64 rounded-lg border border-default bg-primary py-1 shadow-theme-lg"
        >
          {NEW_TAB_ENTRIES.map((entry) => (
            <button
              key={entry.kind}
              type="button"
              role="menuitem"
              onClick={() => {
                setMenuOpen(false);
                void run(workspace.id, entry.kind)();
              }}
              className="block w-full px-3 py-1.5 text-left hover:bg-hover"
            >
              <span className="block text-sm text-primary">{entry.label}</span>
              <span className="block text-xs text-tertiary">{entry.detail}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

// A tab of the workspace's strip, marked with its server's colour and label.
function WorkspaceTabButton({
  workspace,
  tab,
  active,
  onClose,
}: {
  workspace: Workspace;
  tab: WorkspaceTab;
  active: boolean;
  onClose: () => void;
}) {
  const marks = useServerMarks(tab.type === "local-terminal" ? undefined : (tab.serverId ?? workspace.serverId));
  return (
    <div
      role="tab"
      aria-selected={active}
      data-tab-id={tab.id}
      // In the Tab order: Enter or Space shows it, as a click does.
      tabIndex={0}
      onClick={() => workspaceStore.setActiveTab(workspace.id, tab.id)}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
        event.preventDefault();
        workspaceStore.setActiveTab(workspace.id, tab.id);
      }}
      style={marks.color ? { boxShadow: `inset 0 -2px 0 ${marks.color}` } : undefined}
      className={`group flex h-7 shrink-0 cursor-pointer items-center gap-1.5 rounded-md px-2.5 text-sm ${
        active ? "bg-accent-light text-accent" : "text-secondary hover:bg-hover"
      }`}
    >
      <span className="max-w-48 truncate whitespace-pre">{tab.title}</span>
      <MarkBadge color={null} label={marks.label} />
      {tab.isModified && <span aria-label="modified">•</span>}
      <button
        type="button"
        aria-label={`Close ${tab.title}`}
        onClick={(event) => {
          event.stopPropagation();
          onClose();
        }}
        className="rounded p-0.5 opacity-60 hover:bg-hover hover:opacity-100"
      >
        <X size={12} />
      </button>
    </div>
  );
}

// The workspace's server by name, and by host when it is a saved one.
function ServerLabel({ workspace }: { workspace: Workspace }) {
  const host = useAppStore((s) => s.servers.find((server) => server.id === workspace.serverId)?.host);
  return (
    <div className="ml-2 flex min-w-0 flex-col items-end leading-tight">
      <span className="max-w-40 truncate text-xs font-medium whitespace-pre text-primary">{workspace.serverName}</span>
      {workspace.serverId !== LOCAL_SERVER_ID && !workspace.quick && (
        <span className="max-w-40 truncate text-[0.7rem] text-tertiary">{host ?? "Unknown"}</span>
      )}
    </div>
  );
}
