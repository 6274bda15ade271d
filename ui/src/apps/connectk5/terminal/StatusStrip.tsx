import { Gauge } from "lucide-react";
import { useAppStore } from "../../../store/appStore";
import { stripWanted } from "../../../lib/statusStripChoice";
import { hiddenReason, stripFields } from "./statusStrip";
import { useStatusStrip } from "./useStatusStrip";

interface StatusStripProps {
  sessionId: string;
  workspaceId: string;
  tabId: string;
  // On screen and connected: only then is the host asked.
  active: boolean;
}

// The server an SSH terminal is on: its tab's own, else its workspace's.
function useTerminalServer(workspaceId: string, tabId: string): string | undefined {
  return useAppStore((s) => {
    const workspace = s.workspaces.find((w) => w.id === workspaceId);
    return workspace?.tabs.find((t) => t.id === tabId)?.serverId ?? workspace?.serverId;
  });
}

// A line of the host's live figures in the margin under an SSH terminal, read over the terminal's own
// session. A host that cannot give them leaves a small marker that says why.
export function StatusStrip({ sessionId, workspaceId, tabId, active }: StatusStripProps) {
  const serverId = useTerminalServer(workspaceId, tabId);
  const wanted = useAppStore((s) => stripWanted(s.preferences, serverId));
  const { previous, latest, failure, retry } = useStatusStrip(sessionId, active && wanted);
  if (!wanted || !active) return null;
  if (failure !== null) {
    const reason = hiddenReason(failure);
    return (
      <button
        type="button"
        title={reason}
        aria-label={reason}
        data-status-strip-hidden={failure}
        onClick={retry}
        className="absolute right-2 bottom-1 z-10 rounded p-0.5 text-amber-500 hover:bg-hover"
      >
        <Gauge size={14} />
      </button>
    );
  }
  if (!latest) return null;
  return (
    <div
      role="status"
      aria-label="Server status"
      data-status-strip={sessionId}
      className="absolute inset-x-0 bottom-0 z-10 flex h-6 items-center gap-4 overflow-hidden border-t border-default bg-secondary px-3 font-mono text-[11px] whitespace-nowrap text-secondary"
    >
      {stripFields(previous, latest).map((field) => (
        <span key={field.key} title={field.detail} data-status-field={field.key}>
          <span className="text-tertiary">{field.label}</span> {field.value}
        </span>
      ))}
    </div>
  );
}
