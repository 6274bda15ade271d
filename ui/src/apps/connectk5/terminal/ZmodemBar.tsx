import { X } from "lucide-react";
import { formatBytes } from "../../../lib/format";
import { useZmodem } from "./useZmodem";

// A bar over an SSH terminal while a remote `sz` or `rz` moves a file: its name, how far, and its cancel.
export function ZmodemBar({ sessionId, tabId }: { sessionId: string; tabId: string }) {
  const { transfer, cancel } = useZmodem(sessionId, tabId);
  if (!transfer) return null;
  const verb = transfer.direction === "download" ? "Receiving" : "Sending";
  const percent = transfer.total ? Math.floor((transfer.done * 100) / transfer.total) : null;
  return (
    <div
      data-zmodem-transfer={transfer.direction}
      className="absolute top-2 left-1/2 z-20 flex -translate-x-1/2 items-center gap-3 rounded-md bg-black/70 px-3 py-1.5 text-xs text-white"
    >
      <span>
        {verb} {transfer.name || "a file"} by ZMODEM
        {transfer.done > 0 && ` · ${formatBytes(transfer.done)}`}
        {percent !== null && ` (${percent}%)`}
      </span>
      <button
        type="button"
        title="Cancel the transfer"
        aria-label="Cancel the transfer"
        onClick={cancel}
        className="rounded p-0.5 hover:bg-white/20"
      >
        <X size={14} />
      </button>
    </div>
  );
}
