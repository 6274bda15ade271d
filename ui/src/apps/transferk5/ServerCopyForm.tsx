import { useState } from "react";
import { fieldClass, primaryButton } from "../../components/ui";
import { useAppStore } from "../../store/appStore";
import { enqueueTransfer } from "../../store/transferQueue";
import { ServerSelect } from "./ServerSelect";

// Copies a file or folder from one saved server to another: between two SFTP servers the bytes stream through
// the core; with an FTP server at either end they pass through a private folder of the core's.
export function ServerCopyForm() {
  const servers = useAppStore((s) => s.servers);
  const kindOf = (serverId: string) => {
    const protocol = servers.find((s) => s.id === serverId)?.protocol;
    return protocol === "ftp" || protocol === "ftps" ? ("ftp" as const) : ("sftp" as const);
  };
  const [from, setFrom] = useState({ serverId: "", path: "" });
  const [to, setTo] = useState({ serverId: "", path: "" });
  const [folder, setFolder] = useState(false);
  const ready = from.serverId && to.serverId && from.path.startsWith("/") && to.path.startsWith("/");

  const side = (label: string, value: typeof from, set: (v: typeof from) => void) => (
    <div className="flex flex-1 flex-col gap-1.5">
      <span className="text-xs font-medium text-secondary">{label}</span>
      <ServerSelect
        label={`${label} server`}
        servers={servers}
        value={value.serverId}
        onChange={(serverId) => set({ ...value, serverId })}
      />
      <input
        aria-label={`${label} path`}
        className={fieldClass}
        placeholder={label === "To" ? "/path, or /folder/ to copy into it" : "/path"}
        value={value.path}
        onChange={(e) => set({ ...value, path: e.target.value })}
      />
    </div>
  );

  // Both paths stay: a copy that fails in the queue is tried again from the same form.
  const submit = () =>
    enqueueTransfer(
      { kind: kindOf(from.serverId), serverId: from.serverId, path: from.path },
      { kind: kindOf(to.serverId), serverId: to.serverId, path: to.path },
      folder,
    );

  return (
    <section aria-label="Server to server" className="rounded-xl border border-default p-4" data-server-copy>
      <h3 className="mb-3 text-sm font-semibold text-primary">Server to server</h3>
      <div className="flex gap-4">
        {side("From", from, setFrom)}
        {side("To", to, setTo)}
      </div>
      <div className="mt-3 flex items-center gap-4">
        <label className="flex items-center gap-2 text-sm text-secondary">
          <input type="checkbox" checked={folder} onChange={(e) => setFolder(e.target.checked)} />
          Folder
        </label>
        <span className="flex-1" />
        <button type="button" className={primaryButton} disabled={!ready} onClick={() => void submit()}>
          Queue copy
        </button>
      </div>
    </section>
  );
}
