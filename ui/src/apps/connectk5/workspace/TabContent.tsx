import { lazy, Suspense, type ReactNode } from "react";
import { Loader2 } from "lucide-react";
import { ErrorBoundary } from "../../../components/ErrorBoundary";
import { sessionKindOf } from "../../../lib/sessionKind";
import type { Workspace, WorkspaceTab } from "../../../store/types";

// The terminal brings the emulator along; it loads on first use.
const TerminalView = lazy(() => import("../terminal/TerminalView").then((m) => ({ default: m.TerminalView })));

// Each dashboard is a chunk of its own; the insights one brings the charts.
const ToolsDashboard = lazy(() => import("../tools/ToolsDashboard"));
const InsightsDashboard = lazy(() => import("../insights/InsightsDashboard"));

// The code editor is large; it loads only when an editor tab opens.
const MonacoEditor = lazy(() => import("../editor/MonacoEditor").then((m) => ({ default: m.MonacoEditor })));
const FileManager = lazy(() => import("../files/FileManager").then((m) => ({ default: m.FileManager })));

function Loading() {
  return (
    <div className="flex h-full items-center justify-center gap-2 text-sm text-tertiary">
      <Loader2 size={16} className="animate-spin" /> Loading...
    </div>
  );
}

// A lazily loaded tab body: the placeholder while its chunk loads, an error card if it throws.
function LazyTab({ children }: { children: ReactNode }) {
  return (
    <ErrorBoundary>
      <Suspense fallback={<Loading />}>{children}</Suspense>
    </ErrorBoundary>
  );
}

export function TabContent({
  tab,
  workspace,
  isActive,
  shown = true,
}: {
  tab: WorkspaceTab;
  workspace: Workspace;
  isActive: boolean;
  // On screen (see TerminalView).
  shown?: boolean;
}) {
  if (tab.type === "terminal" || tab.type === "local-terminal") {
    return (
      <LazyTab>
        <TerminalView
          sessionId={tab.sessionId}
          workspaceId={workspace.id}
          tabId={tab.id}
          isLocal={tab.type === "local-terminal" || tab.isLocal === true}
          kind={sessionKindOf(tab)}
          isActive={isActive}
          shown={shown}
        />
      </LazyTab>
    );
  }
  if (tab.type === "insights") {
    return (
      <LazyTab>
        <InsightsDashboard sessionId={tab.sessionId} workspaceId={workspace.id} tabId={tab.id} />
      </LazyTab>
    );
  }
  if (tab.type === "tools") {
    return (
      <LazyTab>
        <ToolsDashboard sessionId={tab.sessionId} serverId={workspace.serverId} isLocal={tab.isLocal === true} />
      </LazyTab>
    );
  }
  if (tab.type === "filemanager") {
    return (
      <LazyTab>
        {/* A reconnect gives the tab a new session; the panes start again from the saved paths. */}
        <FileManager key={tab.sessionId} tab={tab} workspace={workspace} />
      </LazyTab>
    );
  }
  if (tab.type === "editor") {
    return (
      <LazyTab>
        <MonacoEditor tab={tab} workspaceId={workspace.id} />
      </LazyTab>
    );
  }
  return <div className="flex h-full items-center justify-center text-sm text-tertiary">Unknown tab type</div>;
}
