import { useState } from "react";
import { FolderOpen } from "lucide-react";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../components/ui";
import type { SessionLogDraft } from "../lib/sessionLogRules";
import { useAppStore } from "../store/appStore";
import { DEFAULT_TARGET, useSessionLogSettings } from "./preferences/useSessionLogSettings";

const LOCAL_TARGET = "local";

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="flex items-center gap-2 text-sm text-primary">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} /> {label}
    </label>
  );
}

interface FieldsProps {
  draft: SessionLogDraft;
  edit: (fields: Partial<SessionLogDraft>) => void;
  choose: () => Promise<void>;
}

// When a log file is rotated, and how many rotated files stay.
function RotationFields({ draft, edit }: Omit<FieldsProps, "choose">) {
  return (
    <div className="flex gap-4">
      <div className="flex-1">
        <label htmlFor="log-rotate" className={labelClass}>
          Rotate at (MiB, 0 never)
        </label>
        <input
          id="log-rotate"
          inputMode="numeric"
          value={draft.rotateMiB}
          onChange={(e) => edit({ rotateMiB: e.target.value })}
          className={fieldClass}
        />
      </div>
      <div className="flex-1">
        <label htmlFor="log-keep" className={labelClass}>
          Rotated files kept
        </label>
        <input
          id="log-keep"
          inputMode="numeric"
          value={draft.keepFiles}
          onChange={(e) => edit({ keepFiles: e.target.value })}
          className={fieldClass}
        />
      </div>
    </div>
  );
}

function SessionLogFields({ draft, edit, choose }: FieldsProps) {
  return (
    <div className="space-y-4 border-l-2 border-default pl-4">
      <Check label="Log sessions to files" checked={draft.enabled} onChange={(v) => edit({ enabled: v })} />
      <div>
        <label htmlFor="log-folder" className={labelClass}>
          Folder
        </label>
        <div className="flex gap-2">
          <input
            id="log-folder"
            spellCheck={false}
            value={draft.folder}
            onChange={(e) => edit({ folder: e.target.value })}
            className={fieldClass}
          />
          <button type="button" className={secondaryButton} onClick={() => void choose()}>
            <FolderOpen size={14} /> Choose...
          </button>
        </div>
        <p className="mt-1 text-xs text-tertiary">Made private (0700); each log file is 0600</p>
      </div>
      <div>
        <label htmlFor="log-template" className={labelClass}>
          File name
        </label>
        <input
          id="log-template"
          spellCheck={false}
          value={draft.nameTemplate}
          onChange={(e) => edit({ nameTemplate: e.target.value })}
          className={fieldClass}
        />
        <p className="mt-1 text-xs text-tertiary">
          {"{server}, {host}, {user}, {date} and {time} are filled in; a taken name gets a number"}
        </p>
      </div>
      <div>
        <label htmlFor="log-format" className={labelClass}>
          Format
        </label>
        <select
          id="log-format"
          value={draft.raw ? "raw" : "plain"}
          onChange={(e) => edit({ raw: e.target.value === "raw" })}
          className={fieldClass}
        >
          <option value="plain">Plain text (escape sequences removed)</option>
          <option value="raw">Raw (every byte as received)</option>
        </select>
      </div>
      <Check label="Time stamp every line" checked={draft.timestamps} onChange={(v) => edit({ timestamps: v })} />
      <RotationFields draft={draft} edit={edit} />
    </div>
  );
}

// Session logs: the default for every session, and settings of its own for local shells or a server.
export function SessionLogsPage() {
  const servers = useAppStore((s) => s.servers);
  const [target, setTarget] = useState(DEFAULT_TARGET);
  const { own, setOwn, draft, error, busy, edit, choose, save } = useSessionLogSettings(target);
  return (
    <div className="space-y-4">
      <div className="mb-5">
        <h3 className="text-lg font-semibold text-primary">Session Logs</h3>
        <p className="text-sm text-tertiary">Write what terminals receive to files, per server or for all</p>
      </div>
      <div>
        <label htmlFor="log-target" className={labelClass}>
          Settings for
        </label>
        <select id="log-target" value={target} onChange={(e) => setTarget(e.target.value)} className={fieldClass}>
          <option value={DEFAULT_TARGET}>All sessions (default)</option>
          <option value={LOCAL_TARGET}>Local shells</option>
          {servers.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </div>
      {target !== DEFAULT_TARGET && (
        <Check label="Use settings of its own (else the default applies)" checked={own} onChange={setOwn} />
      )}
      {own && <SessionLogFields draft={draft} edit={edit} choose={choose} />}
      {error && (
        <p role="alert" className="text-sm text-red-500">
          {error}
        </p>
      )}
      <button type="button" className={primaryButton} disabled={busy} onClick={() => void save()}>
        Save Log Settings
      </button>
    </div>
  );
}
