import { allSchemes } from "../lib/terminalSchemes";
import { useAppStore } from "../store/appStore";
import { SchemePreview } from "./SchemePreview";
import { fieldClass, labelClass } from "./ui";

// The terminal scheme of a server or folder form; "" takes the one above it (its folder's, or the default).
export function SchemeSelect({
  id,
  value,
  inherited,
  onChange,
}: {
  id: string;
  value: string;
  inherited: string;
  onChange: (name: string) => void;
}) {
  const saved = useAppStore((s) => s.preferences.terminalSchemes);
  const schemes = allSchemes(saved);
  const chosen = schemes.find((s) => s.name === value);
  return (
    <div>
      <label htmlFor={id} className={labelClass}>
        Terminal colour scheme
      </label>
      <div className="flex items-center gap-2">
        <select id={id} value={value} onChange={(e) => onChange(e.target.value)} className={fieldClass}>
          <option value="">{inherited}</option>
          {schemes.map((s) => (
            <option key={s.name} value={s.name}>
              {s.name}
            </option>
          ))}
          {value && !chosen && <option value={value}>{value} (not on this machine)</option>}
        </select>
        {chosen && <SchemePreview scheme={chosen} />}
      </div>
    </div>
  );
}
