import type { ItemKindKey } from "../kinds";

// The item form of each kind: the fields it shows, and the input its save sends.

type Control = "text" | "password" | "secretText" | "textarea" | "number" | "authType";

export interface FieldSpec {
  key: string;
  label: string;
  control: Control;
  required?: boolean;
  placeholder?: string;
  hint?: string;
  // Shown only while this holds for the form.
  when?: (form: Form) => boolean;
}

export type Form = Record<string, unknown>;

export const authTypeOf = (form: Form) =>
  typeof form.authType === "string" && form.authType ? form.authType : "password";

export const FIELDS: Record<ItemKindKey, FieldSpec[]> = {
  credentials: [
    { key: "name", label: "Name", control: "text", required: true },
    { key: "username", label: "Username", control: "text" },
    { key: "password", label: "Password", control: "password" },
    { key: "url", label: "URL", control: "text" },
  ],
  ssh: [
    { key: "name", label: "Name", control: "text", required: true },
    { key: "host", label: "Host", control: "text", required: true },
    { key: "port", label: "Port", control: "number", required: true },
    { key: "username", label: "Username", control: "text", required: true },
    { key: "authType", label: "Auth Type", control: "authType" },
    { key: "password", label: "Password", control: "password", when: (f) => authTypeOf(f) !== "privatekey" },
    {
      key: "privateKey",
      label: "Private Key",
      control: "secretText",
      placeholder: "-----BEGIN OPENSSH PRIVATE KEY-----",
      hint: "Paste your SSH private key here. It will be encrypted before storage.",
      when: (f) => ["privatekey", "both"].includes(authTypeOf(f)),
    },
    { key: "notes", label: "Notes", control: "textarea" },
  ],
  apikeys: [
    { key: "name", label: "Name", control: "text", required: true },
    { key: "keyValue", label: "API Key Value", control: "password", required: true },
    { key: "notes", label: "Notes", control: "textarea", placeholder: "Additional notes about this API key..." },
  ],
  commands: [
    { key: "name", label: "Name", control: "text", required: true },
    { key: "command", label: "Command", control: "textarea", required: true },
    { key: "description", label: "Description", control: "textarea" },
  ],
};

// What each kind's create and update take. Fields the form does not show (a credential's notes, a
// command's shell, OS, risk and tags) go back as they were loaded.
const INPUT_KEYS: Record<ItemKindKey, string[]> = {
  credentials: ["name", "username", "password", "url", "notes"],
  ssh: ["name", "host", "port", "username", "authType", "password", "privateKey", "notes"],
  apikeys: ["name", "keyValue", "notes"],
  commands: ["name", "command", "description", "shellType", "osType", "riskLevel", "tags"],
};

export const DEFAULT_PORT = 22;

export function inputOf(kind: ItemKindKey, form: Form, projectId: string): Record<string, unknown> {
  const input: Record<string, unknown> = { projectId };
  for (const key of INPUT_KEYS[kind]) if (form[key] !== undefined) input[key] = form[key];
  if (kind === "ssh") {
    input.port = form.port === undefined || form.port === "" ? DEFAULT_PORT : Number(form.port);
    input.authType = authTypeOf(form);
  }
  return input;
}

// What is wrong with an input before it is sent, or nothing.
export function inputProblem(kind: ItemKindKey, input: Record<string, unknown>): string | null {
  const port = input.port;
  if (kind === "ssh" && !(typeof port === "number" && Number.isInteger(port) && port >= 1 && port <= 65535)) {
    return "Port must be a whole number from 1 to 65535";
  }
  return null;
}

// The fields a form shows for its kind as it stands.
export const shownFields = (kind: ItemKindKey, form: Form) =>
  FIELDS[kind].filter((spec) => !spec.when || spec.when(form));
