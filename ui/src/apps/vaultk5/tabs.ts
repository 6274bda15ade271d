import {
  Command,
  FileText,
  Key,
  KeySquare,
  LayoutDashboard,
  PencilRuler,
  Terminal,
  type LucideIcon,
} from "lucide-react";
import { useAppStore } from "../../store/appStore";
import type { VaultTabType } from "../../store/types";
import { timeId } from "./ids";

// The tabs the New Tab menu offers, in its order.
export const NEW_TAB_ENTRIES: { type: VaultTabType; title: string; subtitle: string; icon: LucideIcon }[] = [
  { type: "dashboard", title: "Dashboard", subtitle: "Project overview", icon: LayoutDashboard },
  { type: "notes-list", title: "Notes", subtitle: "View all notes", icon: FileText },
  { type: "credentials-list", title: "Credentials", subtitle: "Manage credentials", icon: Key },
  { type: "ssh-list", title: "SSH Records", subtitle: "SSH connections", icon: Terminal },
  { type: "apikeys-list", title: "API Keys", subtitle: "Manage API keys", icon: KeySquare },
  { type: "commands-list", title: "Commands", subtitle: "Shell commands", icon: Command },
  { type: "whiteboard", title: "Whiteboard", subtitle: "Draw and sketch ideas", icon: PencilRuler },
];

export function openTab(workspaceId: string, type: VaultTabType, title: string, noteId?: string): void {
  useAppStore.getState().addVaultTab(workspaceId, { id: timeId("tab"), title, type, ...(noteId ? { noteId } : {}) });
}

export function openNote(workspaceId: string, note?: { id: string; title: string }): void {
  openTab(workspaceId, "note-edit", note ? note.title : "New Note", note?.id);
}

// The note editors' save, reachable from the frame's unsaved-changes prompt; keyed by tab id.
export const noteSavers = new Map<string, () => Promise<boolean>>();
