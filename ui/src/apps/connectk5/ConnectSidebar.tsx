import { onDoubleClick as onServerDoubleClick } from "./serverDoubleClick";
import { useCallback, useEffect, useRef, useState } from "react";
import { ChevronsLeft, ChevronsRight, X } from "lucide-react";
import { useLatest } from "../../hooks/useLatest";
import { useSidebarSize } from "../../hooks/useSidebarSize";
import { useSidebarTab } from "../../hooks/useSidebarTab";
import { plural } from "../../lib/format";
import { hasShortcutModifier } from "../../lib/platform";
import { STORAGE_KEYS } from "../../lib/storage";
import { useAppStore } from "../../store/appStore";
import type { Workspace } from "../../store/types";
import { workspaceStore } from "../../store/workspaces";
import { QuickConnectField } from "./QuickConnectField";
import { ServerTree, type ServerTreeProps } from "./ServerTree";
import { CloseWorkspaceDialog } from "./workspace/WorkspaceView";

type SidebarTab = "servers" | "sessions";

export function ConnectSidebar(props: Omit<ServerTreeProps, "searchTriggered" | "onSearchFocused">) {
  const workspaces = useAppStore((s) => s.workspaces);
  const activeWorkspaceId = useAppStore((s) => s.activeWorkspaceId);
  const { width, collapsed, setCollapsed, startResize } = useSidebarSize();
  const [tab, setTab] = useSidebarTab(STORAGE_KEYS.sidebarActiveTab, "servers", workspaces.length);
  const [searchTriggered, setSearchTriggered] = useState(false);
  const [closing, setClosing] = useState<Workspace | null>(null);
  const remembered = useRef<{ collapsed: boolean; tab: SidebarTab } | null>(null);
  const live = useLatest({ collapsed, tab });

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = useAppStore.getState();
      if (state.isLocked || state.activeApp !== "connectk5") return;
      if (hasShortcutModifier(event) && !event.altKey && event.key.toLowerCase() === "k") {
        event.preventDefault();
        remembered.current ??= { ...live.current };
        setCollapsed(false);
        setTab("servers");
        setSearchTriggered(true);
      } else if (event.key === "Escape" && remembered.current) {
        const back = remembered.current;
        remembered.current = null;
        setCollapsed(back.collapsed);
        setTab(back.tab);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [live, setCollapsed, setTab]);

  useEffect(() => {
    document.addEventListener("dblclick", onServerDoubleClick, true);
    return () => document.removeEventListener("dblclick", onServerDoubleClick, true);
  }, []);

  const onSearchFocused = useCallback(() => setSearchTriggered(false), []);

  if (collapsed) {
    return (
      <aside
        aria-label="Connection sidebar"
        className="flex w-16 shrink-0 flex-col items-center gap-2 border-r border-default bg-primary py-3"
      >
        <button
          type="button"
          title="Expand Sidebar"
          aria-label="Expand Sidebar"
          onClick={() => setCollapsed(false)}
          className="rounded-md p-2 text-secondary hover:bg-hover"
        >
          <ChevronsRight size={16} />
        </button>
        {workspaces.map((ws, i) => (
          <button
            key={ws.id}
            type="button"
            title={ws.serverName}
            onClick={() => workspaceStore.setActiveWorkspace(ws.id)}
            className={`flex h-9 w-9 items-center justify-center rounded-lg text-sm font-semibold ${
              ws.id === activeWorkspaceId ? "bg-accent text-white" : "bg-tertiary text-secondary hover:bg-hover"
            }`}
          >
            {i + 1}
          </button>
        ))}
      </aside>
    );
  }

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
        <div className="min-h-0 flex-1 overflow-y-auto p-2">
          {workspaces.length === 0 ? (
            <div className="px-4 py-8 text-center">
              <p className="text-sm font-medium text-secondary">No active sessions</p>
              <p className="mt-1 text-xs text-tertiary">Connect to a server to start a session</p>
            </div>
          ) : (
            workspaces.map((ws, i) => (
              <div
                key={ws.id}
                data-session-workspace={ws.id}
                onClick={() => workspaceStore.setActiveWorkspace(ws.id)}
                className={`group mb-1 flex cursor-pointer items-center gap-2 rounded-lg px-2 py-2 ${ws.id === activeWorkspaceId ? "bg-accent-light" : "hover:bg-hover"}`}
              >
                <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-md bg-tertiary text-xs font-semibold text-secondary">
                  {i + 1}
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm font-medium whitespace-pre text-primary">
                    {ws.serverName}
                  </span>
                  <span className="block text-xs text-tertiary">{plural(ws.tabs.length, "tab")}</span>
                </span>
                <button
                  type="button"
                  title="Close Session"
                  aria-label={`Close Session ${ws.serverName}`}
                  onClick={(event) => {
                    event.stopPropagation();
                    setClosing(ws);
                  }}
                  className="rounded p-1 text-tertiary opacity-0 group-hover:opacity-100 hover:text-red-500"
                >
                  <X size={14} />
                </button>
              </div>
            ))
          )}
        </div>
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
