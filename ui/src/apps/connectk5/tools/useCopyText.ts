import { useEffect, useState } from "react";
import { shell } from "../../../lib/bridge";

// Copies a text to the clipboard; `copied` shows for two seconds after a copy that asked to be marked.
export function useCopyText() {
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async (text: string, mark: boolean) => {
    try {
      await shell.clipboard.writeText(text);
      if (mark) setCopied(true);
    } catch {
      // Nothing to show: the text is still on screen.
    }
  };
  return { copied, copy };
}
