import type { ReactNode } from "react";
import { labelClass } from "../../../components/ui";
import type { ServerForm, ServerFormErrors } from "../serverForm";

export const noAssist = { autoComplete: "off", autoCorrect: "off", autoCapitalize: "off", spellCheck: false } as const;

// What a section of the server form is given.
export interface SectionProps {
  form: ServerForm;
  errors: ServerFormErrors;
  editing: boolean;
  update: (fields: Partial<ServerForm>) => void;
  // A field's red border while it has an error.
  border: (field: keyof ServerFormErrors) => string;
}

export function FieldBlock({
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
