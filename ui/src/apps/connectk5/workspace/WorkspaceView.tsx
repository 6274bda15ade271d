import { MarkBadge } from "../../../components/MarksFields";
import { useServerMarks } from "../../../hooks/useServerMarks";
import { useState } from "react";
import {
  Activity,
  CircleAlert,
  FolderOpen,
  LoaderCircle,
  Plus,
  RotateCw,
  Terminal as TerminalIcon,
  Wrench,
  X,
} from "lucide-react";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { Prompt } from "../../../components/Prompt";
import { dangerButton, primaryButton, secondaryButton } from "../../../components/ui";
import { useOutsidePress } from "../../../hooks/useOutsidePress";
import { saveRemoteText } from "../files/openEditor";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import type { Workspace, WorkspaceTab } from "../../../store/types";
import { LOCAL_SERVER_ID, workspaceStore } from "../../../store/workspaces";
import { checkConnection, openTab, type OpenerKind } from "../../../store/openers";
import { saveQuickHost } from "../../../store/quickConnect";
import { PaneArea } from "./PaneArea";
import { PaneToolbar } from "./PaneToolbar";
import { SerialConsoleButton } from "./SerialConsoleButton";

// The text each open editor holds now, by tab id; an editor registers it so that closing can save it.
export const editorTexts = new Map<string, () => string>();

const NEW_TAB_ENTRIES: { kind: OpenerKind; label: string; detail: string }[] = [
  { kind: "terminal", label: "Terminal", detail: "Open SSH terminal" },
  { kind: "sftp", label: "SFTP Browser", detail: "Browse remote files" },
  { kind: "insights", label: "Server Insights", detail: "Monitor server metrics" },
  { kind: "tools", label: "Tools", detail: "Port forwarding, SSH keys, passwords" },
];

export function closeWorkspaceMessage(workspace: Workspace): string {
  const n = workspace.tabs.length;
  const tabs = n > 0 ? ` This will close ${n} open tab${n > 1 ? "s" : ""}.` : "";
  return `Are you sure you want to close the workspace "${workspace.serverName}"?${tabs}`;
}

// Closes after the question; open editors with unsaved changes keep the workspace.
export function confirmCloseWorkspace(workspace: Workspace): void {
  const unsaved = workspace.tabs.filter((t) => t.type === "editor" && t.isModified);
  const { addToast, addLog } = useAppStore.getState();
  if (unsaved.length > 0) {
    addToast(
      "warning",
      `You have ${unsaved.length} unsaved file(s): ${unsaved.map((t) => t.filePath ?? t.title).join(", ")}`,
    );
    return;
  }
  workspaceStore.removeWorkspace(workspace.id);
  addLog("info", `Closed workspace: ${workspace.serverName}`);
}

export function CloseWorkspaceDialog({ workspace, onClose }: { workspace: Workspace; onClose: () => void }) {
  return (
    <ConfirmDialog
      title="Close Workspace?"
      message={closeWorkspaceMessage(workspace)}
      confirmText="Close Workspace"
      variant="warning"
      onConfirm={() => confirmCloseWorkspace(workspace)}
      onCancel={onClose}
    />
  );
}

function UnsavedChangesDialog({
  workspaceId,
  tab,
  onDone,
}: {
  workspaceId: string;
  tab: WorkspaceTab;
  onDone: () => void;
}) {
  const save = async () => {
    const text = editorTexts.get(tab.id)?.() ?? "";
    const { addLog } = useAppStore.getState();
    onDone();
    if (!tab.filePath || !text) return;
    try {
      await saveRemoteText(tab, tab.filePath, text);
      workspaceStore.updateTab(workspaceId, tab.id, { isModified: false });
      addLog("success", `Saved file: ${tab.filePath}`);
      workspaceStore.removeTab(workspaceId, tab.id);
    } catch (error) {
      addLog("error", `Failed to save file: ${errorText(error)}`);
    }
  };
  return (
    <Prompt
      titleId="unsaved-title"
      title="Unsaved Changes"
      onCancel={onDone}
      actions={
        <>
          <button
            type="button"
            className={dangerButton}
            onClick={() => {
              onDone();
              workspaceStore.removeTab(workspaceId, tab.id);
            }}
          >
            Don't Save
          </button>
          <button type="button" className={primaryButton} onClick={() => void save()}>
            Save
          </button>
        </>
      }
    >
      The file {tab.filePath} has unsaved changes. Do you want to save them before closing?
    </Prompt>
  );
}

// A quick-connect workspace's host, saved as a server on request.
function SaveQuickHostButton({ workspaceId }: { workspaceId: string }) {
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      await saveQuickHost(workspaceId);
    } catch (error) {
      useAppStore.getState().addToast("error", `Failed to save server: ${errorText(error)}`);
      setBusy(false);
    }
  };
  return (
    <button type="button" disabled={busy} onClick={() => void save()} className={`${secondaryButton} ml-2 h-7 text-xs`}>
      Save to inventory
    </button>
  );
}

function useBusy() {
  const [busy, setBusy] = useState<OpenerKind | null>(null);
  const run = (workspaceId: string, kind: OpenerKind) => async () => {
    if (busy) return;
    setBusy(kind);
    try {
      await openTab(workspaceId, kind);
    } finally {
      setBusy(null);
    }
  };
  return { busy, run };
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

export function WorkspaceView({ workspaceId }: { workspaceId: string }) {
  const workspace = useAppStore((s) => s.workspaces.find((ws) => ws.id === workspaceId));
  const host = useAppStore((s) => s.servers.find((server) => server.id === workspace?.serverId)?.host);
  const isActiveWorkspace = useAppStore((s) => s.activeWorkspaceId === workspaceId);
  const [menuOpen, setMenuOpen] = useState(false);
  const [closing, setClosing] = useState(false);
  const [unsavedTab, setUnsavedTab] = useState<WorkspaceTab | null>(null);
  const menu = useOutsidePress<HTMLDivElement>(menuOpen, setMenuOpen);
  const { busy, run } = useBusy();

  if (!workspace)
    return <div className="flex h-full items-center justify-center text-sm text-tertiary">Workspace not found</div>;
  const isLocal = workspace.serverId === LOCAL_SERVER_ID;

  const closeTab = (tab: WorkspaceTab) => {
    if (tab.type === "editor" && tab.isModified && tab.filePath) setUnsavedTab(tab);
    else workspaceStore.removeTab(workspace.id, tab.id);
  };

  const chooser: { kind: OpenerKind; label: string; icon: typeof TerminalIcon }[] = isLocal
    ? [{ kind: "terminal", label: "Open Terminal", icon: TerminalIcon }]
    : [
        { kind: "terminal", label: "Terminal", icon: TerminalIcon },
        { kind: "sftp", label: "SFTP Browser", icon: FolderOpen },
        { kind: "insights", label: "Insights", icon: Activity },
        { kind: "tools", label: "Tools", icon: Wrench },
      ];

  return (
    <div className="flex h-full min-h-0 w-full flex-col" data-workspace-id={workspace.id}>
      <div className="flex h-10 shrink-0 items-center gap-1 border-b border-default bg-primary px-2">
        {workspace.tabs.length > 0 && (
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
        )}
        <div role="tablist" className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto">
          {workspace.tabs.map((tab) => (
            <WorkspaceTabButton
              key={tab.id}
              workspace={workspace}
              tab={tab}
              active={tab.id === workspace.activeTabId}
              onClose={() => closeTab(tab)}
            />
          ))}
        </div>
        {workspace.tabs.length > 0 && <PaneToolbar workspace={workspace} />}
        {isLocal && <SerialConsoleButton workspaceId={workspace.id} />}
        <button
          type="button"
          title="Tools"
          onClick={run(workspace.id, "tools")}
          className="flex h-7 items-center gap-1 rounded-md px-2 text-sm text-secondary hover:bg-hover"
        >
          <Wrench size={14} /> Tools
        </button>
        <div className="ml-2 flex min-w-0 flex-col items-end leading-tight">
          <span className="max-w-40 truncate text-xs font-medium whitespace-pre text-primary">
            {workspace.serverName}
          </span>
          {!isLocal && !workspace.quick && (
            <span className="max-w-40 truncate text-[0.7rem] text-tertiary">{host ?? "Unknown"}</span>
          )}
        </div>
        {workspace.quick && <SaveQuickHostButton workspaceId={workspace.id} />}
        <button
          type="button"
          title="Close Workspace"
          aria-label="Close Workspace"
          onClick={() => setClosing(true)}
          className="ml-1 flex h-7 w-7 items-center justify-center rounded-md text-tertiary hover:bg-hover hover:text-red-500"
        >
          <X size={16} />
        </button>
      </div>

      {workspace.tabs.length === 0 && workspace.connection?.state === "connecting" ? (
        <div role="status" className="flex flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
          <LoaderCircle size={28} className="animate-spin text-accent" />
          <h2 className="text-xl font-semibold whitespace-pre-wrap text-primary">
            Connecting to {workspace.serverName}...
          </h2>
        </div>
      ) : workspace.tabs.length === 0 && workspace.connection?.state === "failed" ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
          <CircleAlert size={28} className="text-red-500" />
          <h2 className="text-xl font-semibold whitespace-pre-wrap text-primary">
            Could not connect to {workspace.serverName}
          </h2>
          <p role="alert" className="max-w-xl text-sm break-words whitespace-pre-wrap text-red-600 dark:text-red-400">
            {workspace.connection.error}
          </p>
          <button
            type="button"
            autoFocus
            onClick={() => void checkConnection(workspace.id)}
            className={`${primaryButton} mt-2`}
          >
            <RotateCw size={16} /> Retry
          </button>
        </div>
      ) : workspace.tabs.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 p-8 text-center">
          <h2 className="text-xl font-semibold whitespace-pre-wrap text-primary">
            Connected to {workspace.serverName}
          </h2>
          <p className="text-sm text-secondary">Choose what you'd like to open</p>
          <div className="mt-4 flex flex-wrap justify-center gap-3">
            {chooser.map(({ kind, label, icon: Icon }) => (
              <button
                key={kind}
                type="button"
                disabled={busy !== null}
                onClick={run(workspace.id, kind)}
                className={secondaryButton}
              >
                <Icon size={16} /> {busy === kind ? "Opening..." : label}
              </button>
            ))}
          </div>
        </div>
      ) : (
        <PaneArea workspace={workspace} isActive={isActiveWorkspace} />
      )}
      {closing && <CloseWorkspaceDialog workspace={workspace} onClose={() => setClosing(false)} />}
      {unsavedTab && (
        <UnsavedChangesDialog workspaceId={workspace.id} tab={unsavedTab} onDone={() => setUnsavedTab(null)} />
      )}
    </div>
  );
}
