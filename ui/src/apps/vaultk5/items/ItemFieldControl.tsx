import { SecretField } from "../../../components/SecretField";
import { fieldClass } from "../../../components/ui";
import { authTypeOf, DEFAULT_PORT, type FieldSpec, type Form } from "./itemForm";

interface Props {
  spec: FieldSpec;
  // The form's first field takes the focus.
  first: boolean;
  form: Form;
  set: (key: string, value: unknown) => void;
}

// One field of the item form, drawn as its control says.
export function ItemFieldControl({ spec, first, form, set }: Props) {
  const text = (key: string) =>
    typeof form[key] === "string" || typeof form[key] === "number" ? String(form[key]) : "";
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
}
