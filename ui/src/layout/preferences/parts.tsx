import { fieldClass } from "../../components/ui";
import type { Theme } from "../../lib/accent";
import type { AppPreferences } from "../../lib/preferences";
import { wholeNumber, type PreferenceErrors } from "../../lib/preferencesRules";

// The dialog's working copy: the preferences and the theme, saved together.
export type Draft = AppPreferences & { theme: Theme };

// What a page that edits the working copy is given.
export interface DraftPageProps {
  draft: Draft;
  errors: PreferenceErrors;
  edit: (fields: Partial<Draft>) => void;
}

export function PageHead({ title, line }: { title: string; line?: string }) {
  return (
    <div className="mb-5">
      <h3 className="text-lg font-semibold text-primary">{title}</h3>
      {line && <p className="text-sm text-tertiary">{line}</p>}
    </div>
  );
}

export function FieldError({ errors, field }: { errors: PreferenceErrors; field: string }) {
  const first = errors.find((e) => e.field === field);
  return first ? (
    <p role="alert" className="mt-1 text-sm text-red-500">
      {first.message}
    </p>
  ) : null;
}

export function Check2({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange: (v: boolean) => void;
}) {
  return (
    <label className="flex items-center gap-2 text-sm text-primary">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} /> {label}
    </label>
  );
}

interface NumberFieldProps extends DraftPageProps {
  id: string;
  field: "autosaveDelay" | "autoLockTimeout";
  min: number;
  max: number;
  step: number;
}

export function NumberField({ id, field, min, max, step, draft, errors, edit }: NumberFieldProps) {
  return (
    <input
      id={id}
      type="number"
      min={min}
      max={max}
      step={step}
      value={String(draft[field])}
      onChange={(e) => edit({ [field]: wholeNumber(e.target.value) })}
      className={`${fieldClass} ${errors.some((e) => e.field === field) ? "border-red-500" : ""}`}
    />
  );
}
