import { useState } from "react";
import { Folder, PencilRuler, Plus, X } from "lucide-react";
import { Prompt } from "../../components/Prompt";
import { dangerButton, primaryButton, secondaryButton } from "../../components/ui";
import { useOutsidePress } from "../../hooks/useOutsidePress";
import { plural } from "../../lib/format";
import { useAppStore } from "../../store/appStore";
import type { VaultTab, VaultWorkspace as Workspace } from "../../store/types";
import { ItemList } from "./items/ItemList";
import { NoteEditor } from "./items/NoteEditor";
import { NotesList } from "./items/NotesList";
import { ProjectDashboard } from "./items/ProjectDashboard";
import type { ItemKindKey } from "./kinds";
import { NEW_TAB_ENTRIES, noteSavers, openTab } from "./tabs";

interface Props {
  workspaceId: string;
  onEditProject: () => void;
  onRequestClose: () => void;
}

const LIST_KINDS: Partial<Record<VaultTab["type"], ItemKindKey>> = {
  "credentials-list": "credentials",
  "ssh-list": "ssh",
  "apikeys-list": "apikeys",
  "commands-list": "commands",
};

// The body's shortcuts when no tab is open.
const START_TABS = NEW_TAB_ENTRIES.filter((entry) =>
  ["dashboard", "notes-list", "credentials-list", "commands-list", "whiteboard"].includes(entry.type),
);

function Whiteboard() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
      <PencilRuler size={40} className="text-tertiary" />
      <h2 className="text-lg font-semibold text-primary">Whiteboard / Canvas</h2>
      <p className="text-sm text-secondary">Drawing and sketching functionality</p>
      <p className="text-sm text-tertiary">
        This feature will allow you to create diagrams, sketches, and visual notes
      </p>
    </div>
  );
}

function TabBody({
  workspace,
  tab,
  onEditProject,
}: {
  workspace: Workspace;
  tab: VaultTab;
  onEditProject: () => void;
}) {
  const { id: workspaceId, projectId } = workspace;
  const listKind = LIST_KINDS[tab.type];
  if (listKind) return <ItemList projectId={projectId} kind={listKind} />;
  switch (tab.type) {
    case "dashboard":
      return <ProjectDashboard workspaceId={workspaceId} projectId={projectId} onEditProject={onEditProject} />;
    case "notes-list":
      return <NotesList workspaceId={workspaceId} projectId={projectId} />;
    case "note-edit":
      return (
        <NoteEditor
          workspaceId={workspaceId}
          tabId={tab.id}
          projectId={projectId}
          noteId={tab.noteId}
          draft={tab.draft}
        />
      );
    default:
      return <Whiteboard />;
  }
}

export function VaultWorkspace({ workspaceId, onEditProject, onRequestClose }: Props) {
  const workspace = useAppStore((state) => state.vaultWorkspaces.find((w) => w.id === workspaceId));
  const { addLog, addToast, removeVaultTab, setVaultActiveTab } = useAppStore.getState();
  const [menuOpen, setMenuOpen] = useState(false);
  const [unsaved, setUnsaved] = useState<VaultTab | null>(null);
  const menu = useOutsidePress<HTMLDivElement>(menuOpen, setMenuOpen);

  if (!workspace)
    return <div className="flex h-full items-center justify-center text-sm text-secondary">Workspace not found</div>;

  const add = (type: VaultTab["type"], title: string) => {
    setMenuOpen(false);
    openTab(workspace.id, type, title);
    addLog("info", `Opened ${title} tab`);
  };

  const close = (tab: VaultTab) => (tab.isModified ? setUnsaved(tab) : removeVaultTab(workspace.id, tab.id));

  const saveAndClose = async (tab: VaultTab) => {
    setUnsaved(null);
    const save = noteSavers.get(tab.id);
    if (save && (await save())) {
      removeVaultTab(workspace.id, tab.id);
      addToast("success", "Changes saved");
    }
  };

  return (
    <div className="flex h-full min-w-0 flex-col">
      <div className="flex h-11 shrink-0 items-stretch border-b border-default bg-secondary">
        <div ref={menu} className="relative flex items-center px-1">
          <button
            type="button"
            aria-label="New Tab"
            title="New Tab"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen(!menuOpen)}
            className="rounded-lg p-2 text-secondary hover:bg-hover hover:text-primary"
          >
            <Plus size={16} />
          </button>
          {menuOpen && (
            <div
              role="menu"
              className="absolute top-full left-1 z-40 mt-1 w-60 rounded-xl border border-default bg-primary py-1 shadow-theme-lg"
            >
              {NEW_TAB_ENTRIES.map(({ type, title, subtitle, icon: Icon }) => (
                <button
                  key={type}
                  type="button"
                  role="menuitem"
                  onClick={() => add(type, title)}
                  className="flex w-full items-center gap-3 px-3 py-2 text-left hover:bg-hover"
                >
                  <Icon size={16} className="text-accent" />
                  <span>
                    <span className="block text-sm text-primary">{title}</span>
                    <span className="block text-xs text-tertiary">{subtitle}</span>
                  </span>
                </button>
              ))}
            </div>
          )}
        </div>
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
                  onClick={() => setVaultActiveTab(workspace.id, tab.id)}
                  className="min-w-0 truncate py-2 pr-1 pl-3 text-sm whitespace-pre"
                >
                  {tab.title}
                  {tab.isModified && " •"}
                </button>
                <button
                  type="button"
                  aria-label={`Close tab ${tab.title}`}
                  title="Close tab"
                  onClick={() => close(tab)}
                  className="mr-1 rounded p-1 opacity-0 group-hover:opacity-100 focus:opacity-100 hover:bg-hover"
                >
                  <X size={13} />
                </button>
              </div>
            );
          })}
        </div>
        <div className="flex shrink-0 items-center gap-2 border-l border-default px-3 text-sm">
          <span className="max-w-[10rem] truncate font-medium text-primary">{workspace.projectName}</span>
          <span className="text-xs text-tertiary">{plural(workspace.tabs.length, "tab")}</span>
          <button
            type="button"
            aria-label="Close Workspace"
            title="Close Workspace"
            onClick={onRequestClose}
            className="rounded p-1 text-tertiary hover:bg-hover hover:text-primary"
          >
            <X size={15} />
          </button>
        </div>
      </div>

      <div className="relative min-h-0 flex-1 bg-primary">
        {workspace.tabs.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
            <Folder size={40} className="text-tertiary" />
            <h2 className="text-lg font-semibold text-primary">{workspace.projectName}</h2>
            <p className="text-sm text-secondary">Open a tab to start working with your vault</p>
            <div className="mt-2 flex flex-wrap justify-center gap-2">
              {START_TABS.map(({ type, title, icon: Icon }) => (
                <button key={type} type="button" onClick={() => add(type, title)} className={secondaryButton}>
                  <Icon size={16} />
                  {title}
                </button>
              ))}
            </div>
          </div>
        ) : (
          workspace.tabs.map((tab) => (
            <div key={tab.id} hidden={tab.id !== workspace.activeTabId} className="absolute inset-0">
              <TabBody workspace={workspace} tab={tab} onEditProject={onEditProject} />
            </div>
          ))
        )}
      </div>

      {unsaved && (
        <Prompt
          titleId="vault-prompt-title"
          title="Unsaved Changes"
          onCancel={() => setUnsaved(null)}
          actions={
            <>
              <button
                type="button"
                className={dangerButton}
                onClick={() => {
                  setUnsaved(null);
                  removeVaultTab(workspace.id, unsaved.id);
                }}
              >
                Don't Save
              </button>
              <button type="button" className={primaryButton} onClick={() => void saveAndClose(unsaved)}>
                Save
              </button>
            </>
          }
        >
          Do you want to save changes to "{unsaved.title}"?
        </Prompt>
      )}
    </div>
  );
}
