import { CircleAlert, CircleCheckBig, CircleX, Pen, Play, Square, Trash2 } from "lucide-react";
import { secondaryButton } from "../../../components/ui";
import type { PortForward, PortForwardStatus } from "../../../lib/contract/records";
import { plainErrorText } from "../../../lib/errors";
import { formatTransferred, forwardSummary, type StatusColor } from "./rules";
import { useStatusColor } from "./useStatusColor";

const STATUS_LOOK: Record<PortForwardStatus, { icon: typeof CircleX; color: StatusColor | "tertiary" }> = {
  active: { icon: CircleCheckBig, color: "success" },
  stopped: { icon: CircleX, color: "tertiary" },
  error: { icon: CircleAlert, color: "error" },
};

// One forward: its status, what it joins, start or stop, edit and delete; how much it carried or why it stopped.
export function PortForwardRow({
  forward: f,
  onStart,
  onStop,
  onEdit,
  onDelete,
}: {
  forward: PortForward;
  onStart: () => void;
  onStop: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const color = useStatusColor();
  const look = STATUS_LOOK[f.status] ?? STATUS_LOOK.error;
  const lookColor = look.color === "tertiary" ? "var(--text-tertiary, #888)" : color(look.color);
  const Icon = look.icon;
  return (
    <li data-forward-id={f.id} className="rounded-lg border border-default bg-primary p-4">
      <div className="flex items-center gap-3">
        <Icon size={20} style={{ color: lookColor }} />
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold">{f.name}</div>
          <div className="text-sm text-secondary" data-forward-summary>
            {forwardSummary(f)}
          </div>
        </div>
        {f.status === "active" ? (
          <button type="button" className={secondaryButton} onClick={onStop}>
            <Square size={14} /> Stop
          </button>
        ) : (
          <button type="button" className={secondaryButton} onClick={onStart}>
            <Play size={14} /> Start
          </button>
        )}
        <button type="button" className={secondaryButton} onClick={onEdit}>
          <Pen size={14} /> Edit
        </button>
        <button type="button" className={secondaryButton} onClick={onDelete}>
          <Trash2 size={14} style={{ color: color("error") }} /> Delete
        </button>
      </div>
      <div className="mt-2 flex flex-wrap gap-x-5 text-sm">
        <span>
          Status:{" "}
          <span data-status style={{ color: lookColor }}>
            {f.status.charAt(0).toUpperCase() + f.status.slice(1)}
          </span>
        </span>
        {f.status === "active" && <span>Transferred: {formatTransferred(f.bytesTransferred)}</span>}
        {f.status !== "active" && f.errorMessage && (
          <span style={{ color: color("error") }}>
            {f.status === "error" ? "Error" : "Reason"}: {plainErrorText(f.errorMessage)}
          </span>
        )}
      </div>
    </li>
  );
}
