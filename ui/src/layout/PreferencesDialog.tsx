import { useEffect, useState, type ReactNode } from "react";
import {
  Check,
  Database,
  ExternalLink,
  FileText,
  Lock,
  Minus,
  Moon,
  Palette,
  Plus,
  RefreshCw,
  ScrollText,
  Sun,
  TriangleAlert,
  X,
} from "lucide-react";
import { Modal } from "../components/Modal";
import { iconButton, fieldClass, labelClass, primaryButton, secondaryButton } from "../components/ui";
import { ACCENT_COLORS, type Theme } from "../lib/accent";
import { shell } from "../lib/bridge";
import { externalEditor } from "../lib/api/local";
import { backups, folders as folderList, servers as serverList } from "../lib/api/inventory";
import { chooseForConflicts, type BackupConflictAnswer } from "../lib/backupConflicts";
import { errorText } from "../lib/errors";
import type { BackupConflict, EditorType } from "../lib/contract/records";
import type { AccentKey, AppPreferences } from "../lib/preferences";
import { preferenceZoom, validatePreferences, wholeNumber, type PreferenceErrors } from "../lib/preferencesRules";
import { readKey, STORAGE_KEYS, writeKey } from "../lib/storage";
import { validZoom, zoomPercent } from "../lib/zoom";
import { useAppStore } from "../store/appStore";
import { inventoryStore } from "../store/workspaces";
import { BackupConflictDialog } from "./BackupConflictDialog";
import { SessionLogsPage } from "./SessionLogsPage";
import { SyncPage } from "./SyncPage";

type Page =
  "appearance" | "editor" | "external-editor" | "connections" | "security" | "session-logs" | "backup" | "sync";

const PAGES: { key: Page; label: string; icon: typeof Palette }[] = [
  { key: "appearance", label: "Appearance", icon: Palette },
  { key: "editor", label: "Editor", icon: FileText },
  { key: "external-editor", label: "External Editor", icon: ExternalLink },
  { key: "connections", label: "Connections", icon: RefreshCw },
  { key: "security", label: "Security", icon: Lock },
  { key: "session-logs", label: "Session Logs", icon: ScrollText },
  { key: "backup", label: "Backup & Restore", icon: Database },
  { key: "sync", label: "Sync", icon: RefreshCw },
];

const EDITOR_TYPES = [
  ["vscode", "Visual Studio Code"],
  ["vscode-insiders", "VS Code Insiders"],
  ["sublime", "Sublime Text"],
  ["atom", "Atom"],
  ["custom", "Custom Command"],
] as const;

const storedPage = (): Page => {
  const page = readKey(STORAGE_KEYS.preferencesActiveCategory);
  return PAGES.some((p) => p.key === page) ? (page as Page) : "appearance";
};

function PageHead({ title, line }: { title: string; line?: string }) {
  return (
    <div className="mb-5">
      <h3 className="text-lg font-semibold text-primary">{title}</h3>
      {line && <p className="text-sm text-tertiary">{line}</p>}
    </div>
  );
}

function FieldError({ errors, field }: { errors: PreferenceErrors; field: string }) {
  const first = errors.find((e) => e.field === field);
  return first ? (
    <p role="alert" className="mt-1 text-sm text-red-500">
      {first.message}
    </p>
  ) : null;
}

function Check2({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="flex items-center gap-2 text-sm text-primary">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} /> {label}
    </label>
  );
}

function AppearancePage() {
  const theme = useAppStore((s) => s.theme);
  const preferences = useAppStore((s) => s.preferences);
  const zoom = validZoom(preferences.zoomLevel);
  const { toggleTheme, setPreferences, setZoomLevel } = useAppStore.getState();
  const setZoom = (value: number) => {
    setPreferences({ zoomLevel: value });
    setZoomLevel(value);
  };
  const themeButton = (value: Theme, label: string, Icon: typeof Sun) => (
    <button
      type="button"
      aria-pressed={theme === value}
      onClick={() => theme !== value && toggleTheme()}
      className={`flex flex-1 items-center justify-center gap-2 rounded-xl border-2 px-4 py-3 text-sm font-medium ${
        theme === value ? "border-accent bg-accent-light text-accent" : "border-default text-secondary hover:bg-hover"
      }`}
    >
      <Icon size={18} /> {label}
    </button>
  );
  return (
    <div className="space-y-6">
      <PageHead title="Appearance" line="Customize the look and feel of the application" />
      <section>
        <h4 className={labelClass}>Theme</h4>
        <div className="flex gap-3">
          {themeButton("light", "Light", Sun)}
          {themeButton("dark", "Dark", Moon)}
        </div>
      </section>
      <section>
        <h4 className={labelClass}>Accent Color</h4>
        <div className="flex flex-wrap gap-3">
          {(Object.keys(ACCENT_COLORS) as AccentKey[]).map((key) => {
            const colour = ACCENT_COLORS[key];
            return (
              <button
                key={key}
                type="button"
                title={colour.name}
                aria-label={`Select ${colour.name} accent color`}
                aria-pressed={preferences.accentColor === key}
                onClick={() => setPreferences({ accentColor: key })}
                style={{ background: theme === "dark" ? colour.dark : colour.light }}
                className="flex h-12 w-12 items-center justify-center rounded-full text-white shadow-theme-sm"
              >
                {preferences.accentColor === key && <Check size={20} />}
              </button>
            );
          })}
        </div>
      </section>
      <section>
        <h4 className={labelClass}>Default Zoom Level</h4>
        <div className="flex items-center gap-4">
          <button
            type="button"
            aria-label="Zoom Out"
            title="Zoom Out"
            disabled={zoom <= 0.5}
            onClick={() => setZoom(preferenceZoom(zoom, -1))}
            className={secondaryButton}
          >
            <Minus size={16} />
          </button>
          <div className="text-center">
            <div data-zoom-percent className="text-3xl font-bold text-accent">
              {zoomPercent(zoom)}%
            </div>
            <div className="text-xs text-tertiary">Zoom Level</div>
          </div>
          <button
            type="button"
            aria-label="Zoom In"
            title="Zoom In"
            disabled={zoom >= 2}
            onClick={() => setZoom(preferenceZoom(zoom, 1))}
            className={secondaryButton}
          >
            <Plus size={16} />
          </button>
          <button type="button" onClick={() => setZoom(1)} className={secondaryButton}>
            Reset to 100%
          </button>
        </div>
      </section>
      <section>
        <h4 className={labelClass}>Accessibility</h4>
        <Check2
          label="Screen reader support in terminals"
          checked={preferences.terminalScreenReader === true}
          onChange={(v) => setPreferences({ terminalScreenReader: v })}
        />
        <p className="mt-1 text-xs text-tertiary">
          Terminals announce their output and let a screen reader read their lines; it costs some speed.
        </p>
      </section>
      <section>
        <h4 className={labelClass}>Preview</h4>
        <div className="flex gap-2">
          <button type="button" className={primaryButton}>
            Primary Button
          </button>
          <button type="button" className={secondaryButton}>
            Secondary
          </button>
          <button type="button" className="rounded-lg px-4 py-2.5 text-sm text-accent hover:bg-accent-light">
            Ghost
          </button>
        </div>
        <p className="mt-2 text-sm text-secondary">
          This is how your <span className="text-accent">accent color</span> will appear throughout the application.
        </p>
      </section>
    </div>
  );
}

// The first path a folder picker answered, or null when nothing was chosen.
const pickedFolder = (picked: string | string[] | null) => (Array.isArray(picked) ? picked[0] : picked) ?? null;

interface ConflictQuestion {
  conflict: BackupConflict;
  remaining: number;
  answer: (answer: BackupConflictAnswer | null) => void;
}

function BackupPage() {
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [exportedTo, setExportedTo] = useState<string | null>(null);
  const [question, setQuestion] = useState<ConflictQuestion | null>(null);
  const { addToast } = useAppStore.getState();

  const ask = (conflict: BackupConflict, remaining: number) =>
    new Promise<BackupConflictAnswer | null>((resolve) =>
      setQuestion({
        conflict,
        remaining,
        answer: (answer) => {
          setQuestion(null);
          resolve(answer);
        },
      }),
    );

  // The folder holds every credential in clear, so the user always says where it goes.
  const exportBackup = async () => {
    setExporting(true);
    try {
      const destination = pickedFolder(
        await shell.dialog.open({ directory: true, multiple: false, title: "Select Backup Destination" }),
      );
      if (!destination) return;
      const path = await backups.exportFull(destination);
      setExportedTo(path);
      addToast("success", "Application backup exported successfully!");
    } catch (error) {
      addToast("error", `Failed to export backup: ${errorText(error)}`);
    } finally {
      setExporting(false);
    }
  };

  const importBackup = async () => {
    setImporting(true);
    try {
      const folder = pickedFolder(
        await shell.dialog.open({ directory: true, multiple: false, title: "Select Application Backup Folder" }),
      );
      if (!folder) return;
      const choices = await chooseForConflicts(await backups.fullConflicts(folder), ask);
      if (!choices) return;
      await backups.importFull(folder, choices);
      const [servers, folders] = await Promise.all([serverList.list(), folderList.list()]);
      inventoryStore.setServers(servers);
      inventoryStore.setFolders(folders);
      addToast("success", "Application backup imported successfully!");
    } catch (error) {
      addToast("error", `Failed to import backup: ${errorText(error)}`);
    } finally {
      setImporting(false);
    }
  };

  return (
    <div className="space-y-6">
      <PageHead title="Backup & Restore" />
      <div className="flex gap-3 rounded-lg border border-amber-500/30 bg-amber-500/10 p-3 text-sm text-amber-800 dark:text-amber-200">
        <TriangleAlert size={18} className="shrink-0" />
        <div>
          <p className="font-semibold">Unencrypted Export Notice</p>
          <p>
            This export will save your server credentials (passwords and private keys) in an{" "}
            <strong>unencrypted</strong> format within the backup folder. Keep this folder highly secure! Encrypted
            exports are planned for a future update.
          </p>
        </div>
      </div>
      <section>
        <h4 className="font-medium text-primary">Export Application Data</h4>
        <p className="mb-3 text-sm text-tertiary">
          Exports a folder containing all settings, folders, and server connections.
        </p>
        <button type="button" disabled={exporting} onClick={() => void exportBackup()} className={primaryButton}>
          {exporting ? "Exporting..." : "Export to Folder"}
        </button>
        {exportedTo && (
          <p className="mt-2 flex items-center gap-1.5 text-sm text-green-600">
            <Check size={14} /> Exported to:{" "}
            <code data-exported-to className="font-mono break-all">
              {exportedTo}
            </code>
          </p>
        )}
      </section>
      <hr className="border-default" />
      <section>
        <h4 className="font-medium text-primary">Import Application Data</h4>
        <p className="mb-3 text-sm text-tertiary">
          Select a previously exported folder to restore your settings and server connections.
        </p>
        <button type="button" disabled={importing} onClick={() => void importBackup()} className={secondaryButton}>
          {importing ? "Importing..." : "Import from Folder"}
        </button>
      </section>
      {question && (
        <BackupConflictDialog conflict={question.conflict} remaining={question.remaining} onAnswer={question.answer} />
      )}
    </div>
  );
}

type Draft = AppPreferences & { theme: Theme };

export function PreferencesDialog({ onClose }: { onClose: () => void }) {
  const theme = useAppStore((s) => s.theme);
  const preferences = useAppStore((s) => s.preferences);
  const [page, setPageState] = useState<Page>(storedPage);
  const [draft, setDraft] = useState<Draft>({ ...preferences, theme });
  const [dirty, setDirty] = useState(false);
  const [errors, setErrors] = useState<PreferenceErrors>([]);

  // The working copy follows the store and the database; unsaved edits are dropped on any change there.
  const [basis, setBasis] = useState({ preferences, theme });
  if (basis.preferences !== preferences || basis.theme !== theme) {
    setBasis({ preferences, theme });
    setDraft({ ...preferences, theme });
    setDirty(false);
    setErrors([]);
  }
  useEffect(() => {
    let current = true;
    externalEditor
      .preferences()
      .then((p) => {
        if (!current) return;
        setDraft((d) => ({
          ...d,
          externalEditorEnabled: p.enabled,
          externalEditorType: p.editorType,
          externalEditorCustomCommand: p.customCommand ?? "",
          externalEditorAutoSync: p.autoSync,
        }));
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [preferences, theme]);

  const setPage = (next: Page) => {
    writeKey(STORAGE_KEYS.preferencesActiveCategory, next);
    setPageState(next);
  };

  const edit = (fields: Partial<Draft>) => {
    setDraft((d) => ({ ...d, ...fields }));
    setDirty(true);
    setErrors((list) => list.filter((e) => !(e.field in fields)));
  };

  const save = () => {
    const found = validatePreferences(draft);
    setErrors(found);
    if (found.length > 0) return;
    const { theme: draftTheme, ...rest } = draft;
    const store = useAppStore.getState();
    store.setPreferences(rest);
    if (draftTheme !== store.theme) store.toggleTheme();
    externalEditor
      .savePreferences({
        enabled: draft.externalEditorEnabled,
        editorType: draft.externalEditorType as EditorType,
        customCommand: draft.externalEditorCustomCommand.trim() ? draft.externalEditorCustomCommand : null,
        autoSync: draft.externalEditorAutoSync,
        cleanupOnClose: true,
      })
      .catch(() => {});
    setDirty(false);
    onClose();
  };

  const numberField = (
    id: string,
    field: "autosaveDelay" | "autoLockTimeout",
    min: number,
    max: number,
    step: number,
  ) => (
    <input
      id={id}
      type="number"
      min={min}
      max={max}
      step={step}
      value={String(draft[field])}
      onChange={(e) => edit({ [field]: wholeNumber(e.target.value) })}
      className={`${fieldClass} ${errors.some((e) => e.field === field) ? "border-red-500" : ""}`}
    />
  );

  let body: ReactNode;
  if (page === "appearance") body = <AppearancePage />;
  else if (page === "backup") body = <BackupPage />;
  else if (page === "sync") body = <SyncPage />;
  else if (page === "session-logs") body = <SessionLogsPage />;
  else if (page === "editor") {
    body = (
      <div>
        <PageHead title="Editor" line="Configure editor behavior and autosave settings" />
        <label htmlFor="pref-autosave" className={labelClass}>
          Autosave Delay (milliseconds)
        </label>
        {numberField("pref-autosave", "autosaveDelay", 500, 30000, 100)}
        <FieldError errors={errors} field="autosaveDelay" />
        <p className="mt-1 text-xs text-tertiary">Time to wait after typing before auto-saving (500-30000ms)</p>
      </div>
    );
  } else if (page === "external-editor") {
    body = (
      <div className="space-y-4">
        <PageHead title="External Editor" line="Configure integration with external code editors" />
        <Check2
          label="Enable external editor integration"
          checked={draft.externalEditorEnabled}
          onChange={(v) => edit({ externalEditorEnabled: v })}
        />
        {draft.externalEditorEnabled && (
          <div className="space-y-4 border-l-2 border-default pl-4">
            <div>
              <label htmlFor="pref-editor-type" className={labelClass}>
                Editor Type
              </label>
              <select
                id="pref-editor-type"
                value={draft.externalEditorType}
                onChange={(e) => edit({ externalEditorType: e.target.value })}
                className={fieldClass}
              >
                {EDITOR_TYPES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </div>
            {draft.externalEditorType === "custom" && (
              <div>
                <label htmlFor="pref-custom-command" className={labelClass}>
                  Custom Editor Command
                </label>
                <div className="mb-2 rounded-lg border border-amber-500/30 bg-amber-500/10 p-2 text-xs text-amber-800 dark:text-amber-200">
                  <p className="font-semibold">
                    <TriangleAlert size={12} className="mr-1 inline-block align-[-2px]" aria-hidden />
                    Security Note
                  </p>
                  <p>Custom commands are executed directly on your system. Only use commands from trusted sources.</p>
                  <p>
                    Example: <code>code --new-window {"{file}"}</code>
                  </p>
                </div>
                <input
                  id="pref-custom-command"
                  spellCheck={false}
                  placeholder="e.g., code {file}"
                  value={draft.externalEditorCustomCommand}
                  onChange={(e) => edit({ externalEditorCustomCommand: e.target.value })}
                  className={fieldClass}
                />
                <FieldError errors={errors} field="externalEditorCustomCommand" />
                <p className="mt-1 text-xs text-tertiary">
                  Use <code>{"{file}"}</code> as a placeholder for the file path
                </p>
              </div>
            )}
            <Check2
              label="Automatically sync changes from external editor"
              checked={draft.externalEditorAutoSync}
              onChange={(v) => edit({ externalEditorAutoSync: v })}
            />
          </div>
        )}
      </div>
    );
  } else if (page === "connections") {
    body = (
      <div className="space-y-2">
        <PageHead
          title="Connections"
          line="What a double-click on a server opens, what happens when an SSH connection drops, and pastes into labelled servers"
        />
        <div>
          <label htmlFor="pref-double-click" className={labelClass}>
            A double-click on a server opens
          </label>
          <select
            id="pref-double-click"
            value={draft.serverDoubleClick}
            onChange={(e) => edit({ serverDoubleClick: e.target.value })}
            className={fieldClass}
          >
            <option value="terminal">A terminal</option>
            <option value="sftp">Its files</option>
            <option value="chooser">The choice of what to open</option>
          </select>
        </div>
        <Check2
          label="Reconnect dropped SSH terminals automatically"
          checked={draft.autoReconnect !== false}
          onChange={(v) => edit({ autoReconnect: v })}
        />
        <p className="text-xs text-tertiary">
          Tries again after 1 s, then waits twice as long each time, up to a minute; at once after a resume from suspend
          or when the network comes back. A terminal comes back in its folder, with the server&apos;s file panes and
          port forwards.
        </p>
        <Check2
          label="Ask before pasting into a labelled server"
          checked={draft.confirmLabelledPaste === true}
          onChange={(v) => edit({ confirmLabelledPaste: v })}
        />
        <p className="text-xs text-tertiary">
          A paste into a terminal whose server or folder carries a label (&quot;PROD&quot;), also one broadcast to
          several terminals, names the labelled servers and waits for your answer. Typed keys go out as usual.
        </p>
      </div>
    );
  } else {
    body = (
      <div className="space-y-4">
        <PageHead title="Security" line="Configure security and auto-lock settings" />
        <Check2
          label="Enable auto-lock after inactivity"
          checked={draft.autoLockEnabled}
          onChange={(v) => edit({ autoLockEnabled: v })}
        />
        {draft.autoLockEnabled && (
          <div>
            <label htmlFor="pref-lock-timeout" className={labelClass}>
              Auto-lock Timeout (minutes)
            </label>
            {numberField("pref-lock-timeout", "autoLockTimeout", 1, 120, 1)}
            <FieldError errors={errors} field="autoLockTimeout" />
            <p className="mt-1 text-xs text-tertiary">
              Lock the application after this many minutes of inactivity (1-120)
            </p>
          </div>
        )}
      </div>
    );
  }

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
        <nav className="w-56 shrink-0 space-y-1 border-r border-default p-3" aria-label="Settings pages">
          {PAGES.map(({ key, label, icon: Icon }) => (
            <button
              key={key}
              type="button"
              aria-current={page === key ? "page" : undefined}
              onClick={() => setPage(key)}
              className={`flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm ${page === key ? "bg-accent text-white" : "text-secondary hover:bg-hover"}`}
            >
              <Icon size={16} /> {label}
            </button>
          ))}
        </nav>
        <div className="min-h-0 flex-1 overflow-y-auto p-6">{body}</div>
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
          <button type="button" disabled={!dirty} onClick={save} className={primaryButton}>
            <Check size={16} /> Save
          </button>
        </div>
      </div>
    </Modal>
  );
}
