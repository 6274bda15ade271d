import type { EditorStatus } from "./useMonacoEditor";

// The line under the editor: its size, the cursor, the language and whether the text differs from the file.
export function EditorStatusBar({
  status,
  language,
  modified,
}: {
  status: EditorStatus;
  language: string;
  modified: boolean;
}) {
  return (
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
  );
}
