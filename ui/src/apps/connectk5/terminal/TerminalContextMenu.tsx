import { Clipboard, Copy, ExternalLink } from "lucide-react";
import { shell } from "../../../lib/bridge";
import { tools } from "../../../lib/api/tools";
import { keepMenuInWindow } from "../../../lib/menuPlacement";
import { selectionUrl } from "./terminalLinks";
import { useAppStore } from "../../../store/appStore";

interface Props {
  x: number;
  y: number;
  // Trimmed at the right click.
  selection: string;
  onClose: () => void;
  onPaste: (text: string) => void;
}

const item = "flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-primary hover:bg-hover";

export function TerminalContextMenu({ x, y, selection, onClose, onPaste }: Props) {
  const addLog = useAppStore.getState().addLog;
  const url = selectionUrl(selection);
  const at = keepMenuInWindow(
    { x, y },
    { width: 180, height: 120 },
    { width: window.innerWidth, height: window.innerHeight },
  );
  const run = (action: () => Promise<void>) => () => {
    onClose();
    void action();
  };

  const copy = async () => {
    try {
      await shell.clipboard.writeText(selection);
      addLog("success", "Copied to clipboard");
    } catch {
      addLog("error", "Failed to copy to clipboard");
    }
  };
  const open = async () => {
    if (!url) return;
    try {
      await tools.openUrl(url);
      addLog("success", `Opened URL: ${url}`);
    } catch {
      addLog("error", "Failed to open URL");
    }
  };
  const paste = async () => {
    try {
      const text = await shell.clipboard.readText();
      if (!text) return;
      onPaste(text);
      addLog("success", "Pasted from clipboard");
    } catch {
      addLog("error", "Failed to paste from clipboard");
    }
  };

  return (
    <>
      <div
        className="fixed inset-0 z-40"
        onMouseDown={onClose}
        onContextMenu={(event) => {
          event.preventDefault();
          onClose();
        }}
      />
      <div
        role="menu"
        style={{ left: at.x, top: at.y }}
        className="fixed z-50 min-w-40 overflow-hidden rounded-lg border border-default bg-primary py-1 shadow-theme-lg"
      >
        {selection && (
          <button type="button" role="menuitem" className={item} onClick={run(copy)}>
            <Copy size={14} /> Copy
          </button>
        )}
        {url && (
          <button type="button" role="menuitem" className={item} onClick={run(open)}>
            <ExternalLink size={14} /> Open as URL
          </button>
        )}
        {(selection || url) && <div className="my-1 border-t border-default" />}
        <button type="button" role="menuitem" className={item} onClick={run(paste)}>
          <Clipboard size={14} /> Paste
        </button>
      </div>
    </>
  );
}
