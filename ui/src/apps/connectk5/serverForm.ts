import type { SerialSettings } from "../../lib/contract/records";
import type { AuthType, Protocol, Server, ServerInput, X11Forwarding } from "../../store/types";
import { DEFAULT_SERIAL, serialSettingsError } from "./serialSettings";

// The server form's data and its rules.

export interface ServerForm {
  name: string;
  host: string;
  port: number;
  username: string;
  authType: AuthType;
  protocol: Protocol;
  usePassiveMode: boolean;
  password: string;
  privateKey: string;
  folderId: string | null;
  keyPath: string;
  agentForwarding: boolean;
  keepAliveInterval: number;
  jumpServerId: string | null;
  x11Forwarding: X11Forwarding;
  // "" for none.
  color: string;
  label: string;
  terminalScheme: string;
  // A serial line's; kept while another protocol is shown, so switching back loses nothing.
  serial: SerialSettings;
}

export type ServerFormErrors = Partial<
  Record<
    | "name"
    | "host"
    | "port"
    | "username"
    | "password"
    | "privateKey"
    | "keyPath"
    | "keepAliveInterval"
    | "label"
    | "device",
    string
  >
>;

export const DEFAULT_KEEP_ALIVE = 30;

export function emptyServerForm(folderId: string | null = null): ServerForm {
  return {
    name: "",
    host: "",
    port: 22,
    username: "",
    authType: "password",
    protocol: "ssh",
    usePassiveMode: true,
    password: "",
    privateKey: "",
    folderId,
    keyPath: "",
    agentForwarding: false,
    keepAliveInterval: DEFAULT_KEEP_ALIVE,
    jumpServerId: null,
    x11Forwarding: "off",
    color: "",
    label: "",
    terminalScheme: "",
    serial: DEFAULT_SERIAL,
  };
}

export function serverFormFrom(server: Server): ServerForm {
  return {
    name: server.name,
    host: server.host,
    port: server.port,
    username: server.username,
    authType: server.authType,
    protocol: server.protocol ?? "ssh",
    usePassiveMode: server.usePassiveMode ?? true,
    password: "",
    privateKey: "",
    folderId: server.folderId ?? null,
    keyPath: server.keyPath ?? "",
    agentForwarding: server.agentForwarding ?? false,
    keepAliveInterval: server.keepAliveInterval ?? DEFAULT_KEEP_ALIVE,
    jumpServerId: server.jumpServerId ?? null,
    x11Forwarding: server.x11Forwarding ?? "off",
    color: server.color ?? "",
    label: server.label ?? "",
    terminalScheme: server.terminalScheme ?? "",
    serial: server.serial ?? DEFAULT_SERIAL,
  };
}

const DEFAULT_PORT: Record<Protocol, number> = { ssh: 22, ftp: 21, ftps: 21, telnet: 23, serial: 0 };

// SSH gets port 22 and keeps the chosen authentication; FTP and FTPS get 21 and only know passwords; telnet gets
// 23 and stores no credential (its login is typed in the terminal), nor does a serial line (it has no port).
export function withProtocol(form: ServerForm, protocol: Protocol): ServerForm {
  return {
    ...form,
    protocol,
    port: DEFAULT_PORT[protocol],
    authType: protocol === "ssh" ? form.authType : "password",
    ...(protocol === "telnet" || protocol === "serial" ? { password: "", privateKey: "" } : {}),
  };
}

// The typed port as a whole number; an empty or unreadable entry is 22.
export function parsePort(text: string): number {
  const value = parseInt(text, 10);
  return Number.isNaN(value) ? 22 : value;
}

// A telnet login is typed in its terminal: it needs no user name or secret here.
function loginErrors(form: ServerForm, editing: boolean, errors: ServerFormErrors) {
  const telnet = form.protocol === "telnet";
  if (!form.username.trim() && !telnet) errors.username = "Username is required";
  if (!editing && !telnet) {
    if (form.authType === "password" && !form.password) errors.password = "Password is required";
    if (form.authType === "privateKey" && !form.privateKey) errors.privateKey = "Private key is required";
  }
  if (form.protocol === "ssh" && form.authType === "keyFile" && !form.keyPath.trim())
    errors.keyPath = "Key file is required";
}

// A serial line is its device and line settings: no host, port or login.
function serialErrors(form: ServerForm): ServerFormErrors {
  const errors: ServerFormErrors = {};
  if (!form.name.trim()) errors.name = "Name is required";
  const device = serialSettingsError(form.serial);
  if (device) errors.device = device;
  if ([...form.label.trim()].length > 16) errors.label = "A label is at most 16 characters";
  return errors;
}

export function validateServerForm(form: ServerForm, editing: boolean): ServerFormErrors {
  if (form.protocol === "serial") return serialErrors(form);
  const errors: ServerFormErrors = {};
  if (!form.name.trim()) errors.name = "Name is required";
  if (!form.host.trim()) errors.host = "Host is required";
  if (!Number.isInteger(form.port) || form.port < 1 || form.port > 65535)
    errors.port = "Port must be between 1 and 65535";
  loginErrors(form, editing, errors);
  if (!Number.isInteger(form.keepAliveInterval) || form.keepAliveInterval < 0 || form.keepAliveInterval > 86400)
    errors.keepAliveInterval = "Keep-alive must be between 0 and 86400 seconds";
  if ([...form.label.trim()].length > 16) errors.label = "A label is at most 16 characters";
  return errors;
}

// A serial line's record: the core keeps its device as its host, and nothing of a network login.
function serialInput(form: ServerForm): ServerInput {
  const device = form.serial.device.trim();
  return {
    name: form.name.trim(),
    host: device,
    port: 0,
    username: "",
    authType: "password",
    protocol: "serial",
    folderId: form.folderId,
    color: form.color || null,
    label: form.label.trim() || null,
    terminalScheme: form.terminalScheme || null,
    serial: { ...form.serial, device },
  };
}

// A secret goes along only when typed (an empty one keeps the stored secret when editing).
export function toServerInput(form: ServerForm): ServerInput {
  if (form.protocol === "serial") return serialInput(form);
  const input: ServerInput = {
    name: form.name.trim(),
    host: form.host.trim(),
    port: form.port,
    username: form.username.trim(),
    authType: form.authType,
    protocol: form.protocol,
    usePassiveMode: form.usePassiveMode,
    folderId: form.folderId,
    ...sshSettingsOf(form),
    color: form.color || null,
    label: form.label.trim() || null,
    terminalScheme: form.terminalScheme || null,
  };
  if (form.protocol === "telnet") return input;
  if (form.authType === "password" && form.password) input.password = form.password;
  if (form.authType === "privateKey" && form.privateKey) input.privateKey = form.privateKey;
  return input;
}

type SshSettings = Pick<
  ServerInput,
  "keyPath" | "agentForwarding" | "keepAliveInterval" | "jumpServerId" | "x11Forwarding"
>;

function sshSettingsOf(s: {
  authType: ServerForm["authType"];
  keyPath: string | null;
  agentForwarding: boolean;
  keepAliveInterval: number;
  jumpServerId: string | null;
  x11Forwarding: X11Forwarding;
}): SshSettings {
  return {
    keyPath: s.authType === "keyFile" && s.keyPath ? s.keyPath.trim() : null,
    agentForwarding: s.agentForwarding,
    keepAliveInterval: s.keepAliveInterval,
    jumpServerId: s.jumpServerId,
    x11Forwarding: s.x11Forwarding,
  };
}

export function connectionString(server: Server): string {
  if (server.serial) return `serial://${server.serial.device}`;
  return `${server.protocol ?? "ssh"}://${server.username}@${server.host}:${server.port}`;
}
