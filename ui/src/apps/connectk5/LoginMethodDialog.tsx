import { useState } from "react";
import { Modal } from "../../components/Modal";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../../components/ui";
import { servers as serversApi } from "../../lib/api/inventory";
import { setServersLogin } from "../../store/inventory";
import type { Server } from "../../store/types";

type Method = "agent" | "keyFile" | "password";

const METHODS: { method: Method; label: string; hint: string }[] = [
  { method: "agent", label: "SSH Agent", hint: "Logs in with the keys of your running SSH agent (SSH_AUTH_SOCK)." },
  { method: "keyFile", label: "Key File", hint: "Read when connecting; a passphrase is asked for when it has one." },
  { method: "password", label: "Password", hint: "Asked when connecting, unless one is saved." },
];

function useLoginMethodForm(servers: Server[], onDone: () => void) {
  const [chosen, setChosen] = useState(() => new Set(servers.map((s) => s.id)));
  const [method, setMethod] = useState<Method>("agent");
  const [keyPath, setKeyPath] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const toggle = (id: string) =>
    setChosen((now) => {
      const next = new Set(now);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const choose = (next: Method) => {
    setMethod(next);
    if (next === "keyFile" && !keyPath)
      void serversApi.defaultKeyFile().then((found) => setKeyPath((typed) => typed || found || ""));
  };
  const submit = async () => {
    setBusy(true);
    const picked = servers.filter((s) => chosen.has(s.id));
    const failed = await setServersLogin(picked, method, method === "keyFile" ? keyPath.trim() : null);
    setBusy(false);
    if (failed) setError(failed);
    else onDone();
  };
  return { chosen, toggle, method, choose, keyPath, setKeyPath, error, busy, submit };
}

function ServerChecklist({
  servers,
  chosen,
  toggle,
}: {
  servers: Server[];
  chosen: Set<string>;
  toggle: (id: string) => void;
}) {
  return (
    <ul className="max-h-56 space-y-1 overflow-y-auto rounded-lg border border-default p-2" aria-label="Servers">
      {servers.map((s) => (
        <li key={s.id}>
          <label className="flex items-center gap-2 text-sm text-primary">
            <input type="checkbox" checked={chosen.has(s.id)} onChange={() => toggle(s.id)} />
            <span className="truncate">{s.name}</span>
            <span className="truncate text-xs text-tertiary">
              {s.username}@{s.host}
            </span>
          </label>
        </li>
      ))}
    </ul>
  );
}

// After an import that brought no logins: one method for the SSH servers of a folder, those ticked.
export function LoginMethodDialog({
  title,
  servers,
  onClose,
}: {
  title: string;
  servers: Server[];
  onClose: () => void;
}) {
  const ssh = servers.filter((s) => s.protocol === "ssh");
  const form = useLoginMethodForm(ssh, onClose);
  const count = form.chosen.size;
  const hint = METHODS.find((m) => m.method === form.method)?.hint;
  const missingKey = form.method === "keyFile" && !form.keyPath.trim();
  return (
    <Modal onClose={onClose} dismissable={!form.busy} labelledBy="login-method-title" className="max-w-md">
      <form
        className="space-y-4 p-6"
        onSubmit={(event) => {
          event.preventDefault();
          void form.submit();
        }}
      >
        <h2 id="login-method-title" className="text-base font-semibold text-primary">
          {title}
        </h2>
        {ssh.length === 0 ? (
          <p className="text-sm text-secondary">No SSH server here.</p>
        ) : (
          <ServerChecklist servers={ssh} chosen={form.chosen} toggle={form.toggle} />
        )}
        <div className="flex gap-4 text-sm text-primary" role="radiogroup" aria-label="Authentication Method">
          {METHODS.map(({ method, label }) => (
            <label key={method} className="flex items-center gap-1.5">
              <input
                type="radio"
                name="bulk-auth"
                checked={form.method === method}
                onChange={() => form.choose(method)}
              />
              {label}
            </label>
          ))}
        </div>
        <p className="text-xs text-tertiary">{hint}</p>
        {form.method === "keyFile" && (
          <div>
            <label htmlFor="bulk-key-path" className={labelClass}>
              Key File
            </label>
            <input
              id="bulk-key-path"
              value={form.keyPath}
              placeholder="~/.ssh/id_ed25519"
              onChange={(e) => form.setKeyPath(e.target.value)}
              className={`${fieldClass} font-mono text-xs`}
            />
          </div>
        )}
        {form.error && <p className="text-sm text-red-500">{form.error}</p>}
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onClose} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={form.busy || count === 0 || missingKey} className={primaryButton}>
            {count === 1 ? "Apply to 1 Server" : `Apply to ${count} Servers`}
          </button>
        </div>
      </form>
    </Modal>
  );
}
