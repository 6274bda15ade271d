import { PencilRuler } from "lucide-react";
import type { VaultTab, VaultWorkspace } from "../../store/types";
import { ItemList } from "./items/ItemList";
import { NoteEditor } from "./items/NoteEditor";
import { NotesList } from "./items/NotesList";
import { ProjectDashboard } from "./items/ProjectDashboard";
import type { ItemKindKey } from "./kinds";

const LIST_KINDS: Partial<Record<VaultTab["type"], ItemKindKey>> = {
  "credentials-list": "credentials",
  "ssh-list": "ssh",
  "apikeys-list": "apikeys",
  "commands-list": "commands",
};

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

// What a workspace tab shows, by its type.
export function TabBody({
  workspace,
  tab,
  onEditProject,
}: {
  workspace: VaultWorkspace;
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
