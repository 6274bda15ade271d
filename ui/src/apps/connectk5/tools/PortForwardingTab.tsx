import { CircleAlert, Loader2, Plus } from "lucide-react";
import { useState } from "react";
import { primaryButton } from "../../../components/ui";
import type { PortForward, PortForwardInput } from "../../../lib/contract/records";
import { removeForward, saveForward, startForward, stopForward } from "../../../store/forwards";
import { PortForwardDialog } from "./PortForwardDialog";
import { PortForwardRow } from "./PortForwardRow";
import { DEFAULT_FORWARD } from "./rules";
import { usePortForwards } from "./usePortForwards";
import { useStatusColor } from "./useStatusColor";

const inputOf = (f: PortForward): PortForwardInput => ({
  name: f.name,
  type: f.type,
  localPort: f.localPort,
  remoteHost: f.remoteHost,
  remotePort: f.remotePort,
  autoStart: f.autoStart,
  autoReconnect: f.autoReconnect,
});

export function PortForwardingTab({ sessionId, serverId }: { sessionId: string; serverId: string }) {
  const { forwards, loading } = usePortForwards(serverId, sessionId);
  const [dialog, setDialog] = useState<{ editing: PortForward | null; form: PortForwardInput } | null>(null);

  const target = { serverId, sessionId };
  const remove = (f: PortForward) => {
    if (window.confirm(`Are you sure you want to delete "${f.name}"?`)) void removeForward(serverId, f);
  };
  const save = (form: PortForwardInput, editing: PortForward | null) =>
    saveForward(target, form, editing, () => setDialog(null));
  const openNew = () => setDialog({ editing: null, form: { ...DEFAULT_FORWARD } });

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-4">
      <ForwardTypesHelp />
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
        <NoForwards onCreate={openNew} />
      ) : (
        <ul className="flex flex-col gap-3" aria-label="Port forwards">
          {forwards.map((f) => (
            <PortForwardRow
              key={f.id}
              forward={f}
              onStart={() => void startForward(target, f)}
              onStop={() => void stopForward(serverId, f)}
              onEdit={() => setDialog({ editing: f, form: inputOf(f) })}
              onDelete={() => remove(f)}
            />
          ))}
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

function ForwardTypesHelp() {
  const color = useStatusColor();
  return (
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
  );
}

function NoForwards({ onCreate }: { onCreate: () => void }) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-lg border border-dashed border-default p-10 text-center">
      <div className="flex h-12 w-12 items-center justify-center rounded-full bg-tertiary">
        <Plus />
      </div>
      <div className="font-semibold">No Port Forwards</div>
      <div className="text-sm text-tertiary">Create your first port forward to access remote services locally</div>
      <button type="button" className={`${primaryButton} mt-2`} onClick={onCreate}>
        Create Port Forward
      </button>
    </div>
  );
}
