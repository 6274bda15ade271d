// A synced record's versions as the user knows the record: what it is called, which device wrote each version,
// its fields by their names in the window, never the database's columns.

// Every kind that sync keeps (the core's synced tables), with the name the window gives it.
export const HISTORY_KINDS = [
  ["servers", "Server"],
  ["folders", "Folder"],
  ["port_forwards", "Port forward"],
  ["snippets", "Snippet"],
  ["saved_layouts", "Saved layout"],
  ["vault_projects", "Vault project"],
  ["vault_notes", "Vault note"],
  ["vault_credentials", "Vault credential"],
  ["vault_ssh_records", "Vault SSH record"],
  ["vault_api_keys", "Vault API key"],
  ["vault_commands", "Vault command"],
  ["worker_jobs", "Worker job"],
  ["trusted_host_keys", "Trusted host key"],
  ["profile_preferences", "Preference"],
] as const;
export type HistoryKind = (typeof HISTORY_KINDS)[number][0];

// The window's words for the columns it shows; a column not named here is spelled out from its name.
const LABELS: Record<string, string> = {
  username: "User name",
  auth_type: "Login method",
  encrypted_password: "Password",
  encrypted_private_key: "Private key",
  encrypted_key_passphrase: "Key passphrase",
  key_file: "Key file",
  body: "Text",
  run_at_once: "Runs at once",
  content: "Text",
  key_value: "Key",
  url: "Address",
  local_port: "Local port",
  remote_host: "Remote host",
  remote_port: "Remote port",
  auto_start: "Starts by itself",
  request: "Command and targets",
};

// Bookkeeping, and links to other records by id: not what the user wrote.
const HIDDEN = /^(id|created_at|updated_at|sort_order|position)$|_id$/;

function labelOf(column: string): string {
  const words = column.replace(/^encrypted_/, "").replace(/_/g, " ");
  return LABELS[column] ?? words.charAt(0).toUpperCase() + words.slice(1);
}

// The core shows a sealed field only as whether it is set (true or false).
function valueText(value: unknown): string {
  if (typeof value === "boolean") return value ? "set (hidden)" : "not set";
  if (value === null || value === undefined || value === "") return "none";
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

export function versionFields(fields: Record<string, unknown>): [string, string][] {
  return Object.entries(fields)
    .filter(([column]) => !HIDDEN.test(column))
    .map(([column, value]) => [labelOf(column), valueText(value)]);
}

// "this device", or another by the start of its id (devices have no names of their own).
export function deviceText(device: string, thisDevice: string | null): string {
  return device === thisDevice ? "this device" : `another device (${device.slice(0, 8)})`;
}

// Why a version gave way: another device changed the same fields without having seen it.
export function setAsideText(by: { device: string; fields: string[] }, thisDevice: string | null): string {
  const who = deviceText(by.device, thisDevice);
  const visible = by.fields.filter((f) => f === "deleted" || !HIDDEN.test(f));
  if (visible.length === 1 && visible[0] === "deleted") return `Set aside: ${who} deleted this record at the same time`;
  const what = visible.filter((f) => f !== "deleted").map(labelOf);
  return `Set aside: ${who} changed ${what.length ? what.join(", ") : "it"} at the same time`;
}

// "Server “web”": a record as the status names it.
export function recordText(kind: string, name: string): string {
  const label = HISTORY_KINDS.find(([value]) => value === kind)?.[1] ?? kind;
  return `${label} “${name}”`;
}
