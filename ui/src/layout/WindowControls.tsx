import { Copy, Minus, Square, X } from "lucide-react";
import { requestWindowClose } from "./CloseGuard";
import { useWindowMaximized } from "../hooks/useWindowMaximized";
import { shell } from "../lib/bridge";

// A refused window operation is ignored; the buttons stay as they are.
const run = (operation: () => Promise<unknown>) => () => void operation().catch(() => {});
const keepFromDragRegion = (event: React.MouseEvent) => event.stopPropagation();

export function WindowControls({ style }: { style: "macos" | "other" }) {
  const maximized = useWindowMaximized() === true;

  if (style === "macos") {
    const circles = [
      { label: "Close", colour: "#ff5f56", action: async () => requestWindowClose() },
      { label: "Minimize", colour: "#ffbd2e", action: shell.window.minimize },
      { label: "Zoom", colour: "#27c93f", action: shell.window.toggleMaximize },
    ];
    return (
      <div className="flex items-center gap-2 px-3">
        {circles.map(({ label, colour, action }) => (
          <button
            key={label}
            type="button"
            aria-label={label}
            title={label}
            onMouseDown={keepFromDragRegion}
            onClick={run(action)}
            className="h-3 w-3 rounded-full border border-black/20 transition hover:brightness-90"
            style={{ backgroundColor: colour }}
          />
        ))}
      </div>
    );
  }

  const button = "flex h-full items-center px-4 text-secondary transition hover:bg-hover hover:text-primary";
  return (
    <div className="flex h-full items-stretch border-l border-default">
      <button
        type="button"
        aria-label="Minimize"
        title="Minimize"
        onMouseDown={keepFromDragRegion}
        onClick={run(shell.window.minimize)}
        className={button}
      >
        <Minus size={16} />
      </button>
      <button
        type="button"
        aria-label={maximized ? "Restore Down" : "Maximize"}
        title={maximized ? "Restore Down" : "Maximize"}
        onMouseDown={keepFromDragRegion}
        onClick={run(shell.window.toggleMaximize)}
        className={button}
      >
        {maximized ? <Copy size={14} className="-scale-x-100" /> : <Square size={14} />}
      </button>
      <button
        type="button"
        aria-label="Close"
        title="Close"
        onMouseDown={keepFromDragRegion}
        onClick={requestWindowClose}
        className="flex h-full items-center px-4 text-secondary transition hover:bg-red-600 hover:text-white"
      >
        <X size={16} />
      </button>
    </div>
  );
}
