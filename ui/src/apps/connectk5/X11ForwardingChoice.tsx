import { TriangleAlert } from "lucide-react";
import type { X11Forwarding } from "../../store/types";

// The X11 choice of a saved server's form and of quick connect, with what it lets the server's programs do.
export function X11ForwardingChoice({
  id,
  value,
  onChange,
  className,
}: {
  id: string;
  value: X11Forwarding;
  onChange: (value: X11Forwarding) => void;
  className: string;
}) {
  return (
    <>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value as X11Forwarding)} className={className}>
        <option value="off">Off</option>
        <option value="untrusted">On (untrusted clients)</option>
        <option value="trusted">On (trusted clients)</option>
      </select>
      <span
        className={`mt-1 flex items-start gap-1 text-xs ${value === "off" ? "text-tertiary" : "text-amber-600 dark:text-amber-400"}`}
      >
        <TriangleAlert size={12} aria-hidden className="mt-0.5 shrink-0" />
        {value === "trusted"
          ? "Graphical programs on this server can read your screen and keyboard while you are connected. Choose it only for servers you trust."
          : "Graphical programs on this server open their windows on your desktop. Untrusted clients cannot read other windows or your keyboard."}
      </span>
    </>
  );
}
