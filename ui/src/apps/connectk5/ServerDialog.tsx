import { useEffect, useState, type ReactNode } from "react";
import { MarksFields } from "../../components/MarksFields";
import { Check, Server as ServerIcon, TriangleAlert } from "lucide-react";
import { Modal } from "../../components/Modal";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../../components/ui";
import {
  emptyServerForm,
  parsePort,
  serverFormFrom,
  toServerInput,
  validateServerForm,
  withProtocol,
  type ServerForm,
  type ServerFormErrors,
} from "./serverForm";
import { folderOptionLabel, foldersInTreeOrder } from "../../lib/serverTree";
import { useAppStore } from "../../store/appStore";
import { servers as serversApi } from "../../lib/api/inventory";
import type { Protocol, Server, ServerInput } from "../../store/types";
import { X11ForwardingChoice } from "./X11ForwardingChoice";
import { TelnetFields } from "./TelnetFields";

interface ServerDialogProps {
  server?: Server;
  initialFolderId?: string | null;
  onSave: (input: ServerInput) => Promise<void>;
  onCancel: () => void;
}

const PROTOCOL_HINT: Record<Protocol, string> = {
  ssh: "Secure terminal and file transfer",
  ftp: "Unencrypted file transfer (not recommended)",
  ftps: "Secure file transfer with SSL/TLS",
  telnet: "Unencrypted terminal for devices without SSH (sends everything in clear)",
};

const SSH_AUTH = [
  { type: "privateKey", label: "Private Key" },
  { type: "keyFile", label: "Key File" },
  { type: "agent", label: "SSH Agent" },
] as const;

const noAssist = { autoComplete: "off", autoCorrect: "off", autoCapitalize: "off", spellCheck: false } as const;

function FieldBlock({
  id,
  label,
  error,
  hint,
  children,
}: {
  id: string;
  label: string;
  error?: string;
  hint?: ReactNode;
  children: ReactNode;
}) {
  return (
    <div>
      <label htmlFor={id} className={labelClass}>
        {label}
      </label>
      {children}
      {error ? (
        <p role="alert" className="mt-1 text-xs text-red-500">
          {error}
        </p>
      ) : typeof hint === "string" ? (
        <p className="mt-1 text-xs text-tertiary">{hint}</p>
      ) : (
        hint
      )}
    </div>
  );
}

export function ServerDialog({ server, initialFolderId = null, onSave, onCancel }: ServerDialogProps) {
  const folders = useAppStore((s) => s.folders);
  const savedServers = useAppStore((s) => s.servers);
  const editing = !!server;
  const [form, setForm] = useState<ServerForm>(() =>
    server ? serverFormFrom(server) : emptyServerForm(initialFolderId),
  );
  const [errors, setErrors] = useState<ServerFormErrors>({});
  const [busy, setBusy] = useState(false);
  const update = (fields: Partial<ServerForm>) => setForm((f) => ({ ...f, ...fields }));
  const ftp = form.protocol === "ftp" || form.protocol === "ftps";
  const telnet = form.protocol === "telnet";
  const border = (field: keyof ServerFormErrors) => (errors[field] ? "border-red-500" : "");
  const jumpChoices = savedServers.filter((s) => s.id !== server?.id && (s.protocol ?? "ssh") === "ssh");

  // A new key-file login starts from the user's usual key.
  useEffect(() => {
    if (form.authType !== "keyFile" || form.keyPath) return;
    let live = true;
    serversApi.defaultKeyFile().then(
      (path) => {
        if (live && path) setForm((f) => (f.keyPath ? f : { ...f, keyPath: path }));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [form.authType, form.keyPath]);

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const found = validateServerForm(form, editing);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setBusy(true);
    try {
      await onSave(toServerInput(form));
    } catch {
      // the caller reported it; the form stays open
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal onClose={onCancel} dismissable={!busy} labelledBy="server-dialog-title" className="max-w-xl">
      <form onSubmit={submit} noValidate className="flex max-h-[90vh] flex-col">
        <div className="flex items-center gap-3 border-b border-default px-6 py-4">
          <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-accent-light text-accent">
            <ServerIcon size={20} />
          </div>
          <div>
            <h2 id="server-dialog-title" className="text-base font-semibold text-primary">
              {editing ? "Edit Server" : "Add New Server"}
            </h2>
            <p className="text-xs text-tertiary">
              {editing
                ? "Update server connection details"
                : `Configure ${telnet ? "Telnet" : ftp ? (form.protocol === "ftps" ? "FTPS" : "FTP") : "SSH"} connection settings`}
            </p>
          </div>
        </div>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-6 py-5">
          <FieldBlock id="server-folder" label="Folder (Optional)" hint="Choose a folder to organize your servers">
            <select
              id="server-folder"
              value={form.folderId ?? ""}
              onChange={(event) => update({ folderId: event.target.value || null })}
              className={`${fieldClass} whitespace-pre`}
            >
              <option value="">No Folder (Root)</option>
              {foldersInTreeOrder(folders).map(({ folder, depth }) => (
                <option key={folder.id} value={folder.id}>
                  {folderOptionLabel(folder.name, depth)}
                </option>
              ))}
            </select>
          </FieldBlock>
          <FieldBlock id="server-name" label="Server Name *" error={errors.name}>
            <input
              id="server-name"
              data-autofocus
              {...noAssist}
              placeholder="My Production Server"
              value={form.name}
              onChange={(e) => update({ name: e.target.value })}
              className={`${fieldClass} ${border("name")}`}
            />
          </FieldBlock>

          <h3 className="pt-2 text-sm font-semibold text-primary">Connection Details</h3>
          <FieldBlock
            id="server-protocol"
            label="Protocol *"
            hint={
              <p
                className={`mt-1 flex items-center gap-1 text-xs ${form.protocol === "ftp" || telnet ? "text-amber-600 dark:text-amber-400" : "text-tertiary"}`}
              >
                {form.protocol === "ftp" || telnet ? (
                  <TriangleAlert size={12} aria-hidden />
                ) : (
                  <Check size={12} aria-hidden />
                )}
                {PROTOCOL_HINT[form.protocol]}
              </p>
            }
          >
            <select
              id="server-protocol"
              value={form.protocol}
              onChange={(e) => setForm((f) => withProtocol(f, e.target.value as Protocol))}
              className={fieldClass}
            >
              <option value="ssh">SSH (Secure Shell + SFTP)</option>
              <option value="ftp">FTP (File Transfer Protocol)</option>
              <option value="ftps">FTPS (FTP over SSL/TLS)</option>
              <option value="telnet">Telnet (plain-text terminal)</option>
            </select>
          </FieldBlock>
          <div className="grid grid-cols-3 gap-3">
            <div className="col-span-2">
              <FieldBlock id="server-host" label="Host *" error={errors.host}>
                <input
                  id="server-host"
                  {...noAssist}
                  placeholder="server.example.com"
                  value={form.host}
                  onChange={(e) => update({ host: e.target.value })}
                  className={`${fieldClass} ${border("host")}`}
                />
              </FieldBlock>
            </div>
            <FieldBlock id="server-port" label="Port *" error={errors.port}>
              <input
                id="server-port"
                type="number"
                min={1}
                max={65535}
                {...noAssist}
                value={form.port}
                onChange={(e) => update({ port: parsePort(e.target.value) })}
                className={`${fieldClass} ${border("port")}`}
              />
            </FieldBlock>
          </div>
          <FieldBlock id="server-username" label={telnet ? "Username" : "Username *"} error={errors.username}>
            <input
              id="server-username"
              {...noAssist}
              placeholder="root"
              value={form.username}
              onChange={(e) => update({ username: e.target.value })}
              className={`${fieldClass} ${border("username")}`}
            />
          </FieldBlock>
          {ftp && (
            <label className="flex items-start gap-2 text-sm text-primary">
              <input
                type="checkbox"
                checked={form.usePassiveMode}
                onChange={(e) => update({ usePassiveMode: e.target.checked })}
                className="mt-0.5"
              />
              <span>
                Use Passive Mode
                <span className="block text-xs text-tertiary">
                  Recommended for connections through firewalls and NAT
                </span>
              </span>
            </label>
          )}

          {telnet && <TelnetFields />}
          {!telnet && <h3 className="pt-2 text-sm font-semibold text-primary">Authentication Method</h3>}
          {ftp && <p className="text-xs text-tertiary">ℹ️ FTP/FTPS only supports password authentication</p>}
          <div
            hidden={telnet}
            className="flex gap-4 text-sm text-primary"
            role="radiogroup"
            aria-label="Authentication Method"
          >
            <label className="flex items-center gap-1.5">
              <input
                type="radio"
                name="auth"
                checked={form.authType === "password"}
                onChange={() => update({ authType: "password" })}
              />{" "}
              Password
            </label>
            {SSH_AUTH.map(({ type, label }) => (
              <label key={type} className={`flex items-center gap-1.5 ${ftp ? "opacity-50" : ""}`}>
                <input
                  type="radio"
                  name="auth"
                  disabled={ftp}
                  checked={form.authType === type}
                  onChange={() => update({ authType: type })}
                />
                {label} {ftp && <span className="rounded bg-tertiary px-1 text-xs">SSH Only</span>}
              </label>
            ))}
          </div>
          {form.authType === "agent" && (
            <p className="text-xs text-tertiary">Logs in with the keys of your running SSH agent (SSH_AUTH_SOCK).</p>
          )}
          {form.authType === "keyFile" && (
            <FieldBlock
              id="server-key-path"
              label="Key File *"
              error={errors.keyPath}
              hint="Read when connecting; a passphrase is asked for when the key has one"
            >
              <input
                id="server-key-path"
                {...noAssist}
                placeholder="~/.ssh/id_ed25519"
                value={form.keyPath}
                onChange={(e) => update({ keyPath: e.target.value })}
                className={`${fieldClass} font-mono text-xs ${border("keyPath")}`}
              />
            </FieldBlock>
          )}
          {form.authType === "password" && !telnet ? (
            <FieldBlock id="server-password" label={editing ? "Password" : "Password *"} error={errors.password}>
              <input
                id="server-password"
                type="password"
                {...noAssist}
                autoComplete="new-password"
                placeholder={editing ? "Leave empty to keep current password" : "Enter password"}
                value={form.password}
                onChange={(e) => update({ password: e.target.value })}
                className={`${fieldClass} ${border("password")}`}
              />
            </FieldBlock>
          ) : (
            form.authType === "privateKey" && (
              <FieldBlock id="server-key" label={editing ? "Private Key" : "Private Key *"} error={errors.privateKey}>
                <textarea
                  id="server-key"
                  rows={6}
                  {...noAssist}
                  placeholder={
                    editing
                      ? "Leave empty to keep current key"
                      : "-----BEGIN OPENSSH PRIVATE KEY-----\n...\n-----END OPENSSH PRIVATE KEY-----"
                  }
                  value={form.privateKey}
                  onChange={(e) => update({ privateKey: e.target.value })}
                  className={`${fieldClass} font-mono text-xs ${border("privateKey")}`}
                />
              </FieldBlock>
            )
          )}

          {form.protocol === "ssh" && (
            <>
              <h3 className="pt-2 text-sm font-semibold text-primary">Route and Keep-Alive</h3>
              <FieldBlock
                id="server-jump"
                label="Jump Host"
                hint="Connect through another saved server (like ProxyJump)"
              >
                <select
                  id="server-jump"
                  value={form.jumpServerId ?? ""}
                  onChange={(e) => update({ jumpServerId: e.target.value || null })}
                  className={fieldClass}
                >
                  <option value="">None (direct connection)</option>
                  {form.jumpServerId && !jumpChoices.some((s) => s.id === form.jumpServerId) && (
                    <option value={form.jumpServerId}>(no longer saved)</option>
                  )}
                  {jumpChoices.map((s) => (
                    <option key={s.id} value={s.id}>
                      {s.name} ({s.username}@{s.host}:{s.port})
                    </option>
                  ))}
                </select>
              </FieldBlock>
              <FieldBlock
                id="server-keepalive"
                label="Keep-Alive Interval (seconds)"
                error={errors.keepAliveInterval}
                hint="0 turns keep-alives off; a server silent for three intervals is taken as gone"
              >
                <input
                  id="server-keepalive"
                  type="number"
                  min={0}
                  max={86400}
                  {...noAssist}
                  value={form.keepAliveInterval}
                  onChange={(e) => update({ keepAliveInterval: e.target.value === "" ? 0 : Number(e.target.value) })}
                  className={`${fieldClass} ${border("keepAliveInterval")}`}
                />
              </FieldBlock>
              <label className="flex items-start gap-2 text-sm text-primary">
                <input
                  id="server-agent-forwarding"
                  type="checkbox"
                  role="switch"
                  checked={form.agentForwarding}
                  onChange={(e) => update({ agentForwarding: e.target.checked })}
                  className="mt-0.5"
                />
                <span>
                  Forward SSH Agent
                  <span
                    className={`mt-0.5 flex items-start gap-1 text-xs ${form.agentForwarding ? "text-amber-600 dark:text-amber-400" : "text-tertiary"}`}
                  >
                    <TriangleAlert size={12} aria-hidden className="mt-0.5 shrink-0" />
                    Anyone with root access on this server can use your agent's keys while you are connected. Turn it on
                    only for servers you trust.
                  </span>
                </span>
              </label>
              <FieldBlock id="server-x11-forwarding" label="X11 Forwarding">
                <X11ForwardingChoice
                  id="server-x11-forwarding"
                  value={form.x11Forwarding}
                  onChange={(x11Forwarding) => update({ x11Forwarding })}
                  className={fieldClass}
                />
              </FieldBlock>
            </>
          )}
          <h3 className="pt-2 text-sm font-semibold text-primary">Colour and Label</h3>
          <MarksFields
            idPrefix="server"
            color={form.color}
            label={form.label}
            error={errors.label}
            onChange={(marks) => update(marks)}
          />
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-3">
          <button type="button" onClick={onCancel} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={busy} className={primaryButton}>
            {editing ? "Update Server" : "Create Server"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
