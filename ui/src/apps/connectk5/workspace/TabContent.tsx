import { lazy, Suspense } from "react";
import { Activity, Loader2, Wrench, type LucideIcon } from "lucide-react";
import { ErrorBoundary } from "../../../components/ErrorBoundary";
import { ComingSoon } from "../../../layout/ComingSoon";
import type { TabType, Workspace, WorkspaceTab } from "../../../store/types";

// The terminal brings the emulator along; it loads on first use.
const TerminalView = lazy(() => import("../terminal/TerminalView").then((m) => ({ default: m.TerminalView })));

// The code editor is large; it loads only when an editor tab opens.
const MonacoEditor = lazy(() => import("../editor/MonacoEditor").then((m) => ({ default: m.MonacoEditor })));
const FileManager = lazy(() => import("../files/FileManager").then((m) => ({ default: m.FileManager })));

const PENDING: Partial<Record<TabType, { name: string; icon: LucideIcon }>> = {
  insights: { name: "Server Insights", icon: Activity },
  tools: { name: "Tools", icon: Wrench },
};

function Loading() {
  return (
    <div className="flex h-full items-center justify-center gap-2 text-sm text-tertiary">
      <Loader2 size={16} className="animate-spin" /> Loading...
    </div>
  );
}

export function TabContent({ tab, workspace, isActive }: { tab: WorkspaceTab; workspace: Workspace; isActive: boolean }) {
  if (tab.type === "terminal" || tab.type === "local-terminal") {
    return (
      <ErrorBoundary>
        <Suspense fallback={<Loading />}>
          <TerminalView
            sessionId={tab.sessionId}
            workspaceId={workspace.id}
            tabId={tab.id}
            isLocal={tab.type === "local-terminal" || tab.isLocal === true}
            isActive={isActive}
          />
        </Suspense>
      </ErrorBoundary>
    );
  }
  if (tab.type === "filemanager" || tab.type === "editor") {
    return (
      <ErrorBoundary>
        <Suspense fallback={<Loading />}>
          {tab.type === "filemanager" ? (
            <FileManager key={tab.sessionId} tab={tab} workspace={workspace} />
          ) : (
            <MonacoEditor tab={tab} workspaceId={workspace.id} />
          )}
        </Suspense>
      </ErrorBoundary>
    );
  }
  const pending = PENDING[tab.type];
  if (!pending) return <div className="flex h-full items-center justify-center text-sm text-tertiary">Unknown tab type</div>;
  return <ComingSoon name={pending.name} icon={pending.icon} />;
}
