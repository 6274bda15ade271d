import { useState } from "react";
import { Modal } from "../../../components/Modal";
import { SecretField } from "../../../components/SecretField";
import { ErrorBox, fieldClass, labelClass, primaryButton, secondaryButton } from "../../../components/ui";
import { useFormAction } from "../../../hooks/useFormAction";
import { saveItem } from "../../../store/vault";
import { capitalized, kindOf, type ItemKindKey, type VaultItem } from "../kinds";

type Control = "text" | "password" | "secretText" | "textarea" | "number" | "authType";

interface FieldSpec {
  key: string;
  label: string;
  control: Control;
  required?: boolean;
  placeholder?: string;
  hint?: string;
  // Shown only while this holds for the form.
  when?: (form: Form) => boolean;
}

type Form = Record<string, unknown>;

const authTypeOf = (form: Form) => (typeof form.authType === "string" && form.authType ? form.authType : "password");

const FIELDS: Record<ItemKindKey, FieldSpec[]> = {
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

const DEFAULT_PORT = 22;

function inputOf(kind: ItemKindKey, form: Form, projectId: string): Record<string, unknown> {
  const input: Record<string, unknown> = { projectId };
  for (const key of INPUT_KEYS[kind]) if (form[key] !== undefined) input[key] = form[key];
  if (kind === "ssh") {
    input.port = form.port === undefined || form.port === "" ? DEFAULT_PORT : Number(form.port);
    input.authType = authTypeOf(form);
  }
  return input;
}

interface Props {
  kind: ItemKindKey;
  projectId: string;
  // None: a new item.
  item: VaultItem | null;
  onClose: () => void;
  onSaved: () => void;
}

export function VaultItemDialog({ kind, projectId, item, onClose, onSaved }: Props) {
  const [form, setForm] = useState<Form>(() => (item ? { ...item } : { projectId }));
  const { busy, error, run } = useFormAction();
  const info = kindOf(kind);
  const set = (key: string, value: unknown) => setForm((current) => ({ ...current, [key]: value }));
  const text = (key: string) =>
    typeof form[key] === "string" || typeof form[key] === "number" ? String(form[key]) : "";

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const input = inputOf(kind, form, projectId);
      if (
        kind === "ssh" &&
        !(Number.isInteger(input.port) && (input.port as number) >= 1 && (input.port as number) <= 65535)
      ) {
        return "Port must be a whole number from 1 to 65535";
      }
      const failed = await saveItem(info, projectId, item, input);
      if (failed) return failed;
      onSaved();
    });
  };

  const control = (spec: FieldSpec, first: boolean) => {
    const common = {
      id: `vault-item-${spec.key}`,
      required: spec.required,
      placeholder: spec.placeholder,
      "data-autofocus": first || undefined,
    };
    switch (spec.control) {
      case "password":
      case "secretText":
        return (
          <SecretField
            id={common.id}
            label={spec.label}
            required={spec.required}
            placeholder={spec.placeholder}
            autoFocus={first}
            multiline={spec.control === "secretText"}
            className={spec.control === "secretText" ? "h-[120px] font-mono text-xs" : ""}
            value={text(spec.key)}
            onChange={(value) => set(spec.key, value)}
          />
        );
      case "textarea":
        return (
          <textarea
            {...common}
            className={fieldClass}
            rows={3}
            value={text(spec.key)}
            onChange={(event) => set(spec.key, event.target.value)}
          />
        );
      case "number":
        return (
          <input
            {...common}
            type="number"
            min={1}
            max={65535}
            step={1}
            className={fieldClass}
            value={form[spec.key] === undefined ? String(DEFAULT_PORT) : text(spec.key)}
            onChange={(event) => set(spec.key, event.target.value === "" ? "" : Number(event.target.value))}
          />
        );
      case "authType":
        return (
          <select
            {...common}
            className={fieldClass}
            value={authTypeOf(form)}
            onChange={(event) => set(spec.key, event.target.value)}
          >
            <option value="password">Password</option>
            <option value="privatekey">Private Key</option>
            <option value="both">Password + Private Key</option>
          </select>
        );
      default:
        return (
          <input
            {...common}
            type="text"
            autoComplete="off"
            className={fieldClass}
            value={text(spec.key)}
            onChange={(event) => set(spec.key, event.target.value)}
          />
        );
    }
  };

  const shown = FIELDS[kind].filter((spec) => !spec.when || spec.when(form));
  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="vault-item-title" className="max-w-lg">
      <form onSubmit={submit}>
        <h2 id="vault-item-title" className="border-b border-default px-6 py-4 text-base font-semibold text-primary">
          {item ? "Edit" : "New"} {capitalized(info.noun)}
        </h2>
        <div className="scrollbar-thin max-h-[65vh] space-y-4 overflow-y-auto px-6 py-5">
          {shown.map((spec, at) => (
            <div key={spec.key}>
              <label htmlFor={`vault-item-${spec.key}`} className={labelClass}>
                {spec.label}
                {spec.required && " *"}
              </label>
              {control(spec, at === 0)}
              {spec.hint && <p className="mt-1 text-xs text-tertiary">{spec.hint}</p>}
            </div>
          ))}
          <ErrorBox message={error} />
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-4">
          <button type="button" onClick={onClose} disabled={busy} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={busy} className={primaryButton}>
            {busy ? "Saving..." : "Save"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
