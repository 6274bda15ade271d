import { onDoubleClick as onServerDoubleClick } from "./serverDoubleClick";
import { useEffect, useState } from "react";
import { ChevronsLeft } from "lucide-react";
import { useSidebarSize } from "../../hooks/useSidebarSize";
import { useSidebarTab } from "../../hooks/useSidebarTab";
import { STORAGE_KEYS } from "../../lib/storage";
import { useAppStore } from "../../store/appStore";
import type { Workspace } from "../../store/types";
import { CollapsedSidebar } from "./CollapsedSidebar";
import { QuickConnectField } from "./QuickConnectField";
import { ServerTree, type ServerTreeProps } from "./ServerTree";
import { SessionList } from "./SessionList";
import { type SidebarTab, useServerSearchShortcut } from "./useServerSearchShortcut";
import { CloseWorkspaceDialog } from "./workspace/WorkspaceView";

// The Connect sidebar: the server tree or the open sessions, collapsible to a column of session numbers.
export function ConnectSidebar(props: Omit<ServerTreeProps, "searchTriggered" | "onSearchFocused">) {
  const workspaces = useAppStore((s) => s.workspaces);
  const { width, collapsed, setCollapsed, startResize } = useSidebarSize();
  const [tab, setTab] = useSidebarTab(STORAGE_KEYS.sidebarActiveTab, "servers", workspaces.length);
  const [closing, setClosing] = useState<Workspace | null>(null);
  const { searchTriggered, onSearchFocused } = useServerSearchShortcut({ collapsed, tab }, setCollapsed, setTab);

  useEffect(() => {
    document.addEventListener("dblclick", onServerDoubleClick, true);
    return () => document.removeEventListener("dblclick", onServerDoubleClick, true);
  }, []);

  if (collapsed) return <CollapsedSidebar onExpand={() => setCollapsed(false)} />;

  const tabButton = (key: SidebarTab, label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === key}
      onClick={() => setTab(key)}
      className={`flex-1 rounded-md px-3 py-1.5 text-sm font-medium ${tab === key ? "bg-accent-light text-accent" : "text-secondary hover:bg-hover"}`}
    >
      {label}
      {key === "sessions" && workspaces.length > 0 && (
        <span className="ml-1.5 rounded-full bg-accent px-1.5 text-xs text-white">{workspaces.length}</span>
      )}
    </button>
  );

  return (
    <aside
      aria-label="Connection sidebar"
      style={{ width }}
      className="relative flex shrink-0 flex-col border-r border-default bg-primary"
    >
      <div className="flex items-center gap-1 border-b border-default p-2" role="tablist">
        {tabButton("servers", "Servers")}
        {tabButton("sessions", "Sessions")}
        <button
          type="button"
          title="Collapse Sidebar"
          aria-label="Collapse Sidebar"
          onClick={() => setCollapsed(true)}
          className="rounded-md p-1.5 text-tertiary hover:bg-hover"
        >
          <ChevronsLeft size={16} />
        </button>
      </div>
      <QuickConnectField />
      {tab === "servers" ? (
        <ServerTree {...props} searchTriggered={searchTriggered} onSearchFocused={onSearchFocused} />
      ) : (
        <SessionList onClose={setClosing} />
      )}
      <div
        onMouseDown={startResize}
        className="absolute top-0 right-0 h-full w-1 cursor-ew-resize hover:bg-accent/40"
        aria-hidden
      />
      {closing && <CloseWorkspaceDialog workspace={closing} onClose={() => setClosing(null)} />}
    </aside>
  );
}
