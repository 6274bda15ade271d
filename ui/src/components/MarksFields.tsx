import { Check } from "lucide-react";
import { fieldClass, labelClass } from "./ui";

// The colours a server or folder can be marked with; a saved colour outside this set still shows.
export const MARK_COLORS: [string, string][] = [
  ["Red", "#dc2626"],
  ["Orange", "#ea580c"],
  ["Yellow", "#ca8a04"],
  ["Green", "#16a34a"],
  ["Teal", "#0d9488"],
  ["Blue", "#2563eb"],
  ["Purple", "#9333ea"],
  ["Grey", "#6b7280"],
];

// A colour chip and a short label, as tabs, pane headers and tree rows show a server's marks.
export function MarkBadge({ color, label }: { color: string | null; label: string | null }) {
  if (!color && !label) return null;
  return (
    <span
      data-mark-label={label ?? ""}
      data-mark-color={color ?? ""}
      className="inline-flex shrink-0 items-center gap-1 rounded px-1 text-[0.65rem] leading-4 font-semibold"
      style={color ? { background: `${color}26`, color } : undefined}
    >
      {!label && <span className="h-2 w-2 rounded-full" style={{ background: color ?? undefined }} />}
      {label}
    </span>
  );
}

// The colour swatches (with "None") and the label field of a server or folder form; "" is none.
export function MarksFields({
  idPrefix,
  color,
  label,
  error,
  onChange,
}: {
  idPrefix: string;
  color: string;
  label: string;
  error?: string;
  onChange: (marks: { color?: string; label?: string }) => void;
}) {
  const swatch = (name: string, value: string) => (
    <button
      key={name}
      type="button"
      aria-label={`Colour ${name}`}
      aria-pressed={color.toLowerCase() === value.toLowerCase()}
      title={name}
      onClick={() => onChange({ color: value })}
      className="flex h-6 w-6 items-center justify-center rounded-full border border-default focus-visible:ring-2 focus-visible:ring-accent"
      style={{ background: value || undefined }}
    >
      {color.toLowerCase() === value.toLowerCase() && <Check size={12} className={value ? "text-white" : ""} />}
    </button>
  );
  return (
    <div className="grid grid-cols-2 gap-3">
      <div>
        <span className={labelClass}>Colour</span>
        <div className="flex flex-wrap items-center gap-1.5" role="group" aria-label="Colour">
          {swatch("None", "")}
          {MARK_COLORS.map(([name, value]) => swatch(name, value))}
        </div>
      </div>
      <div>
        <label htmlFor={`${idPrefix}-label`} className={labelClass}>
          Label
        </label>
        <input
          id={`${idPrefix}-label`}
          autoComplete="off"
          spellCheck={false}
          maxLength={16}
          placeholder="e.g., PROD"
          value={label}
          onChange={(e) => onChange({ label: e.target.value })}
          className={`${fieldClass} ${error ? "border-red-500" : ""}`}
        />
        {error && (
          <p role="alert" className="mt-1 text-xs text-red-500">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}
