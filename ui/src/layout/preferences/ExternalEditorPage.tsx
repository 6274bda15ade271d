import { TriangleAlert } from "lucide-react";
import { fieldClass, labelClass } from "../../components/ui";
import { Check2, FieldError, PageHead, type DraftPageProps } from "./parts";

const EDITOR_TYPES = [
  ["vscode", "Visual Studio Code"],
  ["vscode-insiders", "VS Code Insiders"],
  ["sublime", "Sublime Text"],
  ["atom", "Atom"],
  ["custom", "Custom Command"],
] as const;

function CustomCommandField({ draft, errors, edit }: DraftPageProps) {
  return (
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
  );
}

export function ExternalEditorPage(props: DraftPageProps) {
  const { draft, edit } = props;
  return (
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
          {draft.externalEditorType === "custom" && <CustomCommandField {...props} />}
          <Check2
            label="Automatically sync changes from external editor"
            checked={draft.externalEditorAutoSync}
            onChange={(v) => edit({ externalEditorAutoSync: v })}
          />
        </div>
      )}
    </div>
  );
}
