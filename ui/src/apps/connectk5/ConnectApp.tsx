import { useEffect, useState } from "react";
import { Plus, Terminal } from "lucide-react";
import { primaryButton, secondaryButton } from "../../components/ui";
import { useAppStore } from "../../store/appStore";
import { connectServer, openLocalTerminal } from "../../store/openers";
import type { Server, ServerInput } from "../../store/types";
import { createFolder, loadInventory, saveServer as saveServerAction } from "../../store/inventory";
import { persistWorkspaces, scheduleSnapshot, tabStep, workspaceStore } from "../../store/workspaces";
import { ConnectSidebar } from "./ConnectSidebar";
import { FolderDialog } from "./FolderDialog";
import { CommandPalette } from "./palette/CommandPalette";
import { ServerDialog } from "./ServerDialog";
import { attemptRestoration } from "./workspace/restore";
import { WorkspaceView } from "./workspace/WorkspaceView";

const store = () => useAppStore.getState();

// The snapshot is written on every change and on the way out, and rebuilt once after each login.
function useWorkspacePersistence() {
  useEffect(() => {
    void attemptRestoration();
    const onHidden = () => document.visibilityState === "hidden" && persistWorkspaces();
    window.addEventListener("beforeunload", persistWorkspaces);
    document.addEventListener("visibilitychange", onHidden);
    // The vault's open projects are part of the snapshot too.
    const unsubscribe = useAppStore.subscribe((now, before) => {
      if (
        now.vaultWorkspaces !== before.vaultWorkspaces ||
        now.activeVaultWorkspaceId !== before.activeVaultWorkspaceId
      )
        scheduleSnapshot();
    });
    return () => {
      unsubscribe();
      window.removeEventListener("beforeunload", persistWorkspaces);
      document.removeEventListener("visibilitychange", onHidden);
    };
  }, []);
}

// Ctrl+Tab and Ctrl+PageDown go to the next tab (past a workspace's last, to the next workspace), with Shift or
// PageUp to the previous one; only while the connection manager is on screen and unlocked. The keys are the
// page's: neither the terminal nor the browser engine sees them.
const TAB_KEYS: Record<string, 1 | -1> = { PageDown: 1, PageUp: -1 };

function useTabCycling() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      // With Shift held the engine may name the Tab key "Unidentified"; its code still says Tab.
      const tab = event.key === "Tab" || event.code === "Tab";
      const step = tab ? (event.shiftKey ? -1 : 1) : event.shiftKey ? undefined : TAB_KEYS[event.key];
      if (!step) return;
      const state = store();
      if (state.isLocked || state.activeApp !== "connectk5") return;
      event.preventDefault();
      event.stopPropagation();
      const to = tabStep(state.workspaces, state.activeWorkspaceId, step);
      if (!to) return;
      if (to.tabId) workspaceStore.setActiveTab(to.workspaceId, to.tabId);
      if (to.workspaceId === state.activeWorkspaceId) return;
      workspaceStore.setActiveWorkspace(to.workspaceId);
      const name = state.workspaces.find((ws) => ws.id === to.workspaceId)?.serverName;
      state.addLog("info", `Switched to workspace: ${name}`);
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, []);
}

function WorkspaceArea({ onAddServer }: { onAddServer: () => void }) {
  const workspaces = useAppStore((s) => s.workspaces);
  const activeWorkspaceId = useAppStore((s) => s.activeWorkspaceId);
  const hasServers = useAppStore((s) => s.servers.length > 0);
  if (workspaces.length === 0) {
    return (
      <div className="flex h-full flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
        <div className="mb-2 flex h-20 w-20 items-center justify-center rounded-3xl bg-accent-light text-accent">
          <Terminal size={40} />
        </div>
        {hasServers ? (
          <>
            <h1 className="text-2xl font-semibold text-primary">No Active Workspace</h1>
            <p className="text-sm text-secondary">Connect to a server or open a local terminal to begin</p>
            <button type="button" onClick={() => void openLocalTerminal()} className={primaryButton}>
              <Terminal size={16} /> Open Local Terminal
            </button>
            <p className="text-xs text-tertiary">Use the sidebar to connect to servers</p>
          </>
        ) : (
          <>
            <h1 className="text-2xl font-semibold text-primary">Welcome to K5-WorkSpace</h1>
            <p className="text-sm text-secondary">Get started by adding a server or opening a local terminal</p>
            <div className="flex gap-3">
              <button type="button" onClick={onAddServer} className={primaryButton}>
                <Plus size={16} /> Add Server
              </button>
              <button type="button" onClick={() => void openLocalTerminal()} className={secondaryButton}>
                <Terminal size={16} /> Connect Local Terminal
              </button>
            </div>
          </>
        )}
      </div>
    );
  }
  return (
    <div className="relative min-w-0 flex-1">
      {workspaces.map((ws) => (
        <div
          key={ws.id}
          className="absolute inset-0"
          style={{ display: ws.id === activeWorkspaceId ? "block" : "none" }}
        >
          <WorkspaceView workspaceId={ws.id} />
        </div>
      ))}
    </div>
  );
}

// What the connection manager keeps up for the whole session, whichever app is on screen.
export function ConnectSession() {
  useEffect(() => void loadInventory(), []);
  useWorkspacePersistence();
  useTabCycling();
  return null;
}

// The connection manager: its sidebar, the workspaces, and its server and folder forms.
export function ConnectApp() {
  const [serverForm, setServerForm] = useState<{ server?: Server; folderId: string | null } | null>(null);
  const [folderForm, setFolderForm] = useState(false);

  const saveServer = async (input: ServerInput) => {
    await saveServerAction(input, serverForm?.server);
    setServerForm(null);
  };

  const saveFolder = async (name: string) => {
    await createFolder(name);
    setFolderForm(false);
  };

  // A server added from a folder's menu is filed in that folder.
  const onAddServer = (folderId: string | null = null) => setServerForm({ folderId });
  const onEditServer = (server: Server) => setServerForm({ server, folderId: server.folderId ?? null });

  return (
    <>
      <div className="flex h-full min-h-0 w-full">
        <ConnectSidebar
          onConnectServer={(server) => void connectServer(server)}
          onAddServer={onAddServer}
          onEditServer={onEditServer}
          onAddFolder={() => setFolderForm(true)}
        />
        <WorkspaceArea onAddServer={() => onAddServer()} />
      </div>
      {serverForm && (
        <ServerDialog
          server={serverForm.server}
          initialFolderId={serverForm.folderId}
          onSave={saveServer}
          onCancel={() => setServerForm(null)}
        />
      )}
      {folderForm && <FolderDialog onSave={saveFolder} onCancel={() => setFolderForm(false)} />}
      <CommandPalette />
    </>
  );
}
