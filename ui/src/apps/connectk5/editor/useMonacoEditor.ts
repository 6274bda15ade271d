import { useEffect, useRef, useState } from "react";
import { useLatest } from "../../../hooks/useLatest";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import type { WorkspaceTab } from "../../../store/types";
import { workspaceStore } from "../../../store/workspaces";
import { saveRemoteText } from "../files/openEditor";
import { languageForPath } from "./languageForPath";
import { monaco } from "./monacoSetup";

export interface EditorStatus {
  lines: number;
  chars: number;
  line: number;
  column: number;
}

const themeFor = (theme: string) => (theme === "dark" ? "vs-dark" : "vs");

function createEditor(host: HTMLElement, value: string, language: string, readOnly: boolean) {
  return monaco.editor.create(host, {
    value,
    language,
    theme: themeFor(useAppStore.getState().theme),
    automaticLayout: true,
    readOnly,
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
}

function statusOf(ed: monaco.editor.IStandaloneCodeEditor): EditorStatus {
  const model = ed.getModel();
  const pos = ed.getPosition();
  return {
    lines: model?.getLineCount() ?? 0,
    chars: model?.getValueLength() ?? 0,
    line: pos?.lineNumber ?? 1,
    column: pos?.column ?? 1,
  };
}

// The editor of a remote file tab, made in `host` once per tab. "Modified" compares with the text as opened
// (or as last saved); the tab's title carries a "*" while it differs.
export function useMonacoEditor(tab: WorkspaceTab, workspaceId: string) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneCodeEditor | null>(null);
  const theme = useAppStore((s) => s.theme);
  const path = tab.filePath ?? "";
  const original = useRef(tab.fileContent ?? "");
  const [modified, setModified] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [status, setStatus] = useState<EditorStatus>({ lines: 1, chars: 0, line: 1, column: 1 });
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
    const ed = createEditor(host.current, original.current, language, tab.readOnly === true);
    editor.current = ed;
    const measure = () => setStatus(statusOf(ed));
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

  useEffect(() => monaco.editor.setTheme(themeFor(theme)), [theme]);

  return { host, path, language, modified, saveError, status, save: () => void save.current() };
}
