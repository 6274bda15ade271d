import { CircleAlert, CircleCheckBig, CircleX, Loader2, Pen, Play, Plus, Square, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { primaryButton, secondaryButton } from "../../../components/ui";
import type { PortForward, PortForwardInput, PortForwardStatus } from "../../../lib/contract/records";
import { plainErrorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import { loadForwards, removeForward, saveForward, startForward, stopForward } from "../../../store/forwards";
import { PortForwardDialog } from "./PortForwardDialog";
import { DEFAULT_FORWARD, formatTransferred, forwardSummary, type StatusColor } from "./rules";
import { useStatusColor } from "./useStatusColor";

const POLL_MS = 5000;

const STATUS_LOOK: Record<PortForwardStatus, { icon: typeof CircleX; color: StatusColor | "tertiary" }> = {
  active: { icon: CircleCheckBig, color: "success" },
  stopped: { icon: CircleX, color: "tertiary" },
  error: { icon: CircleAlert, color: "error" },
};

const inputOf = (f: PortForward): PortForwardInput => ({
  name: f.name,
  type: f.type,
  localPort: f.localPort,
  remoteHost: f.remoteHost,
  remotePort: f.remotePort,
  autoStart: f.autoStart,
  autoReconnect: f.autoReconnect,
});

const NONE: PortForward[] = [];

export function PortForwardingTab({ sessionId, serverId }: { sessionId: string; serverId: string }) {
  const color = useStatusColor();
  const forwards = useAppStore((state) => state.portForwards[serverId]) ?? NONE;
  const [loading, setLoading] = useState(true);
  const [dialog, setDialog] = useState<{ editing: PortForward | null; form: PortForwardInput } | null>(null);
  const firstLoad = useRef(true);

  const load = useCallback(
    () =>
      // Later polls fail quietly and keep the list.
      loadForwards(serverId, !firstLoad.current).finally(() => {
        firstLoad.current = false;
        setLoading(false);
      }),
    [serverId],
  );

  // Another server's or session's list shows loading until its first answer.
  const [shownFor, setShownFor] = useState(`${serverId}/${sessionId}`);
  if (shownFor !== `${serverId}/${sessionId}`) {
    setShownFor(`${serverId}/${sessionId}`);
    setLoading(true);
  }

  useEffect(() => {
    firstLoad.current = true;
    void load();
    const timer = setInterval(() => void load(), POLL_MS);
    return () => clearInterval(timer);
  }, [load, sessionId]);

  const target = { serverId, sessionId };
  const start = (f: PortForward) => startForward(target, f);
  const stop = (f: PortForward) => stopForward(serverId, f);
  const remove = (f: PortForward) => {
    if (window.confirm(`Are you sure you want to delete "${f.name}"?`)) void removeForward(serverId, f);
  };
  const save = (form: PortForwardInput, editing: PortForward | null) =>
    saveForward(target, form, editing, () => setDialog(null));

  const openNew = () => setDialog({ editing: null, form: { ...DEFAULT_FORWARD } });
  const colorOf = (c: StatusColor | "tertiary") => (c === "tertiary" ? "var(--text-tertiary, #888)" : color(c));

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-4">
      <div className="rounded-lg border border-default bg-primary p-4 text-sm">
        <div className="mb-2 flex items-center gap-2 font-semibold">
          <CircleAlert size={16} style={{ color: color("info") }} /> Port Forwarding Types
        </div>
        <ul className="flex flex-col gap-1 text-secondary">
          <li>
            <strong>Local → Remote</strong>: Access remote services locally (e.g., remote database on localhost:5432)
          </li>
          <li>
            <strong>Remote → Local</strong>: Expose local services to remote (e.g., local dev server accessible from
            remote)
          </li>
          <li>
            <strong>Dynamic (SOCKS)</strong>: A SOCKS5/SOCKS4 proxy on localhost for your browser or tools; every
            connection goes out from the server, and names are resolved there
          </li>
        </ul>
      </div>

      <div className="flex items-center justify-between">
        <div>
          <h3 className="text-base font-semibold">Active Forwards ({forwards.length})</h3>
          <p className="text-sm text-tertiary">Manage SSH port forwarding tunnels</p>
        </div>
        <button type="button" className={primaryButton} onClick={openNew}>
          <Plus size={16} /> Add Forward
        </button>
      </div>

      {loading ? (
        <div className="flex justify-center p-8 text-tertiary">
          <Loader2 className="animate-spin" />
        </div>
      ) : forwards.length === 0 ? (
        <div className="flex flex-col items-center gap-2 rounded-lg border border-dashed border-default p-10 text-center">
          <div className="flex h-12 w-12 items-center justify-center rounded-full bg-tertiary">
            <Plus />
          </div>
          <div className="font-semibold">No Port Forwards</div>
          <div className="text-sm text-tertiary">Create your first port forward to access remote services locally</div>
          <button type="button" className={`${primaryButton} mt-2`} onClick={openNew}>
            Create Port Forward
          </button>
        </div>
      ) : (
        <ul className="flex flex-col gap-3" aria-label="Port forwards">
          {forwards.map((f) => {
            const look = STATUS_LOOK[f.status] ?? STATUS_LOOK.error;
            const Icon = look.icon;
            return (
              <li key={f.id} data-forward-id={f.id} className="rounded-lg border border-default bg-primary p-4">
                <div className="flex items-center gap-3">
                  <Icon size={20} style={{ color: colorOf(look.color) }} />
                  <div className="min-w-0 flex-1">
                    <div className="truncate font-semibold">{f.name}</div>
                    <div className="text-sm text-secondary" data-forward-summary>
                      {forwardSummary(f)}
                    </div>
                  </div>
                  {f.status === "active" ? (
                    <button type="button" className={secondaryButton} onClick={() => void stop(f)}>
                      <Square size={14} /> Stop
                    </button>
                  ) : (
                    <button type="button" className={secondaryButton} onClick={() => void start(f)}>
                      <Play size={14} /> Start
                    </button>
                  )}
                  <button
                    type="button"
                    className={secondaryButton}
                    onClick={() => setDialog({ editing: f, form: inputOf(f) })}
                  >
                    <Pen size={14} /> Edit
                  </button>
                  <button type="button" className={secondaryButton} onClick={() => remove(f)}>
                    <Trash2 size={14} style={{ color: color("error") }} /> Delete
                  </button>
                </div>
                <div className="mt-2 flex flex-wrap gap-x-5 text-sm">
                  <span>
                    Status:{" "}
                    <span data-status style={{ color: colorOf(look.color) }}>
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
          })}
        </ul>
      )}

      {dialog && (
        <PortForwardDialog
          initial={dialog.form}
          editing={dialog.editing !== null}
          onSave={(form) => save(form, dialog.editing)}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  );
}
