import { useEffect, useRef, useState } from "react";
import { Save, X } from "lucide-react";
import { useLatest } from "../../../hooks/useLatest";
import { shell } from "../../../lib/bridge";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import type { WorkspaceTab } from "../../../store/types";
import { workspaceStore } from "../../../store/workspaces";
import { saveRemoteText } from "../files/openEditor";
import { languageForPath } from "./languageForPath";
import { monaco } from "./monacoSetup";

interface Status {
  lines: number;
  chars: number;
  line: number;
  column: number;
}

// One remote file in the built-in editor. "Modified" compares with the text as opened.
export function MonacoEditor({ tab, workspaceId }: { tab: WorkspaceTab; workspaceId: string }) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneCodeEditor | null>(null);
  const theme = useAppStore((s) => s.theme);
  const path = tab.filePath ?? "";
  const original = useRef(tab.fileContent ?? "");
  const [modified, setModified] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [status, setStatus] = useState<Status>({ lines: 1, chars: 0, line: 1, column: 1 });
  const language = languageForPath(path);
  const name = path.slice(path.lastIndexOf("/") + 1);

  const save = useLatest(async () => {
    const content = editor.current?.getValue() ?? "";
    try {
      await saveRemoteText(tab, path, content);
      original.current = content;
      setModified(false);
      setSaveError(null);
      workspaceStore.updateTab(workspaceId, tab.id, { title: name, isModified: false, fileContent: content });
      useAppStore.getState().addLog("success", `Saved ${path}`);
    } catch (error) {
      setSaveError(errorText(error));
    }
  });

  const edited = useLatest((dirty: boolean) =>
    workspaceStore.updateTab(workspaceId, tab.id, { title: dirty ? `${name} *` : name, isModified: dirty }),
  );

  useEffect(() => {
    if (!host.current) return;
    const ed = monaco.editor.create(host.current, {
      value: original.current,
      language,
      theme: useAppStore.getState().theme === "dark" ? "vs-dark" : "vs",
      automaticLayout: true,
      readOnly: tab.readOnly === true,
      minimap: { enabled: true },
      fontSize: 14,
      rulers: [80, 120],
      wordWrap: "off",
      tabSize: 2,
      insertSpaces: true,
      detectIndentation: true,
      formatOnPaste: true,
      formatOnType: true,
      bracketPairColorization: { enabled: true },
      guides: { bracketPairs: true },
      quickSuggestions: { other: true, comments: false, strings: false },
    });
    editor.current = ed;
    const measure = () => {
      const model = ed.getModel();
      const pos = ed.getPosition();
      setStatus({
        lines: model?.getLineCount() ?? 0,
        chars: model?.getValueLength() ?? 0,
        line: pos?.lineNumber ?? 1,
        column: pos?.column ?? 1,
      });
    };
    measure();
    const changes = ed.onDidChangeModelContent(() => {
      const dirty = ed.getValue() !== original.current;
      setModified(dirty);
      setSaveError(null);
      edited.current(dirty);
      measure();
    });
    const moves = ed.onDidChangeCursorPosition(measure);
    // Saving works even without changes.
    if (!tab.readOnly) ed.addCommand(monaco.KeyMod.CtrlCmd | monaco.KeyCode.KeyS, () => void save.current());
    return () => {
      changes.dispose();
      moves.dispose();
      ed.getModel()?.dispose();
      ed.dispose();
      editor.current = null;
    };
    // The editor is made once per tab (its path, hence its language, is fixed).
  }, [language, edited, save, tab.readOnly]);

  useEffect(() => monaco.editor.setTheme(theme === "dark" ? "vs-dark" : "vs"), [theme]);

  const close = async () => {
    if (modified && !(await shell.dialog.confirm("You have unsaved changes. Close anyway?", { kind: "warning" })))
      return;
    workspaceStore.removeTab(workspaceId, tab.id);
  };

  return (
    <div className="flex h-full flex-col" data-editor-path={path}>
      <div className="flex items-center gap-2 border-b border-default px-3 py-1.5 text-sm">
        <span className="min-w-0 flex-1 truncate font-mono text-secondary" title={path}>
          {path}
          {modified && " *"}
        </span>
        {tab.readOnly ? (
          <span className="text-xs text-tertiary">Read-only</span>
        ) : (
          <button
            type="button"
            title="Save"
            aria-label="Save"
            className="flex items-center gap-1 rounded px-2 py-1 text-xs hover:bg-hover"
            onClick={() => void save.current()}
          >
            <Save size={14} /> Save
          </button>
        )}
        <button
          type="button"
          title="Close"
          aria-label="Close editor"
          className="rounded p-1 hover:bg-hover"
          onClick={() => void close()}
        >
          <X size={14} />
        </button>
      </div>
      {saveError && (
        <div role="alert" className="bg-red-600 px-3 py-1 text-xs text-white">
          Failed to save: {saveError}
        </div>
      )}
      <div ref={host} className="min-h-0 flex-1" />
      <div className="flex gap-4 border-t border-default px-3 py-1 font-mono text-xs text-tertiary">
        <span>Lines: {status.lines}</span>
        <span>Characters: {status.chars}</span>
        <span>
          Ln {status.line}, Col {status.column}
        </span>
        <span className="flex-1" />
        <span>{language.toUpperCase()}</span>
        <span>UTF-8</span>
        <span>LF</span>
        {modified && <span className="text-amber-500">Modified</span>}
      </div>
    </div>
  );
}
