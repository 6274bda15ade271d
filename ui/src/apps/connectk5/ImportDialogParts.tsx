import type { ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import type { X11Forwarding } from "../../lib/contract/records";

// The head of an import dialog: its icon, title and the source it reads.
export function ImportDialogHead({
  icon,
  titleId,
  title,
  source,
}: {
  icon: ReactNode;
  titleId: string;
  title: string;
  source: string;
}) {
  return (
    <div className="flex items-center gap-3 border-b border-default px-6 py-4">
      {icon}
      <div>
        <h2 id={titleId} className="text-base font-semibold text-primary">
          {title}
        </h2>
        <p className="break-all text-xs text-tertiary">{source}</p>
      </div>
    </div>
  );
}

// While the source is read: its failure, or that it is still being read.
export function ImportReadState({ failure, read }: { failure: string | null; read: boolean }) {
  if (failure)
    return (
      <p role="alert" className="text-sm text-red-500">
        {failure}
      </p>
    );
  return read ? null : <p className="text-sm text-tertiary">Reading…</p>;
}

// The forwarding an imported host will have once saved, as its form warns of it; nothing when it has none.
export function ForwardingNote({ host }: { host: { agentForwarding: boolean; x11Forwarding: X11Forwarding } }) {
  const parts: string[] = [];
  if (host.agentForwarding) parts.push("agent forwarding");
  if (host.x11Forwarding !== "off") parts.push(`X11 forwarding (${host.x11Forwarding})`);
  if (parts.length === 0) return null;
  return (
    <div className="text-[11px] font-normal text-amber-600" data-forwarding>
      {parts.join(", ")}
    </div>
  );
}

// What the reader warned of while reading the source.
export function ImportWarnings({ warnings }: { warnings: string[] | undefined }) {
  return warnings?.map((w, i) => (
    <p key={i} className="flex items-start gap-1.5 text-xs text-tertiary">
      <TriangleAlert size={12} className="mt-0.5 shrink-0 text-amber-500" /> {w}
    </p>
  ));
}
