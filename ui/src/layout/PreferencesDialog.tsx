import { useState, type ReactNode } from "react";
import {
  Check,
  Database,
  ExternalLink,
  FileText,
  Highlighter,
  Lock,
  Paintbrush,
  Palette,
  RefreshCw,
  ScrollText,
  X,
} from "lucide-react";
import { Modal } from "../components/Modal";
import { iconButton, primaryButton, secondaryButton } from "../components/ui";
import { readKey, STORAGE_KEYS, writeKey } from "../lib/storage";
import { AppearancePage } from "./preferences/AppearancePage";
import { BackupPage } from "./preferences/BackupPage";
import { ConnectionsPage } from "./preferences/ConnectionsPage";
import { EditorPage } from "./preferences/EditorPage";
import { ExternalEditorPage } from "./preferences/ExternalEditorPage";
import { HighlightRulesPage } from "./preferences/HighlightRulesPage";
import type { DraftPageProps } from "./preferences/parts";
import { SecurityPage } from "./preferences/SecurityPage";
import { TerminalSchemesPage } from "./preferences/TerminalSchemesPage";
import { usePreferencesDraft } from "./preferences/usePreferencesDraft";
import { SessionLogsPage } from "./SessionLogsPage";
import { SyncPage } from "./SyncPage";

type Page =
  | "appearance"
  | "terminal-colours"
  | "highlighting"
  | "editor"
  | "external-editor"
  | "connections"
  | "security"
  | "session-logs"
  | "backup"
  | "sync";

// Each page with its entry in the list and what it draws; the draft pages edit the dialog's working copy.
const PAGES: { key: Page; label: string; icon: typeof Palette; draw: (props: DraftPageProps) => ReactNode }[] = [
  { key: "appearance", label: "Appearance", icon: Palette, draw: () => <AppearancePage /> },
  {
    key: "terminal-colours",
    label: "Terminal Colours",
    icon: Paintbrush,
    draw: (props) => <TerminalSchemesPage {...props} />,
  },
  { key: "highlighting", label: "Highlighting", icon: Highlighter, draw: (props) => <HighlightRulesPage {...props} /> },
  { key: "editor", label: "Editor", icon: FileText, draw: (props) => <EditorPage {...props} /> },
  {
    key: "external-editor",
    label: "External Editor",
    icon: ExternalLink,
    draw: (props) => <ExternalEditorPage {...props} />,
  },
  { key: "connections", label: "Connections", icon: RefreshCw, draw: (props) => <ConnectionsPage {...props} /> },
  { key: "security", label: "Security", icon: Lock, draw: (props) => <SecurityPage {...props} /> },
  { key: "session-logs", label: "Session Logs", icon: ScrollText, draw: () => <SessionLogsPage /> },
  { key: "backup", label: "Backup & Restore", icon: Database, draw: () => <BackupPage /> },
  { key: "sync", label: "Sync", icon: RefreshCw, draw: () => <SyncPage /> },
];

const storedPage = (): Page => {
  const page = readKey(STORAGE_KEYS.preferencesActiveCategory);
  return PAGES.some((p) => p.key === page) ? (page as Page) : "appearance";
};

function PageList({ page, onPick }: { page: Page; onPick: (page: Page) => void }) {
  return (
    <nav className="w-56 shrink-0 space-y-1 border-r border-default p-3" aria-label="Settings pages">
      {PAGES.map(({ key, label, icon: Icon }) => (
        <button
          key={key}
          type="button"
          aria-current={page === key ? "page" : undefined}
          onClick={() => onPick(key)}
          className={`flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm ${page === key ? "bg-accent text-white" : "text-secondary hover:bg-hover"}`}
        >
          <Icon size={16} /> {label}
        </button>
      ))}
    </nav>
  );
}

export function PreferencesDialog({ onClose }: { onClose: () => void }) {
  const [page, setPageState] = useState<Page>(storedPage);
  const { draft, dirty, errors, edit, save } = usePreferencesDraft();

  const setPage = (next: Page) => {
    writeKey(STORAGE_KEYS.preferencesActiveCategory, next);
    setPageState(next);
  };
  const body = PAGES.find((p) => p.key === page)!.draw({ draft, errors, edit });

  return (
    <Modal onClose={onClose} labelledBy="preferences-title" className="flex h-[700px] max-h-[95vh] max-w-4xl flex-col">
      <div className="flex items-center justify-between border-b border-default px-6 py-4">
        <h2 id="preferences-title" className="text-lg font-semibold text-primary">
          Settings
        </h2>
        <button type="button" aria-label="Close settings" onClick={onClose} className={`${iconButton} h-8 w-8`}>
          <X size={18} />
        </button>
      </div>
      <div className="flex min-h-0 flex-1">
        <PageList page={page} onPick={setPage} />
        <div className="min-h-0 flex-1 overflow-y-auto p-6" data-preferences-page={page}>
          {body}
        </div>
      </div>
      <div className="flex items-center justify-between border-t border-default px-6 py-3">
        <span className="flex items-center gap-2 text-sm text-secondary">
          {dirty && (
            <>
              <span className="h-2 w-2 animate-pulse rounded-full bg-accent" /> You have unsaved changes
            </>
          )}
        </span>
        <div className="flex gap-3">
          <button type="button" onClick={onClose} className={secondaryButton}>
            Cancel
          </button>
          <button type="button" disabled={!dirty} onClick={() => save() && onClose()} className={primaryButton}>
            <Check size={16} /> Save
          </button>
        </div>
      </div>
    </Modal>
  );
}
