import { fieldClass, labelClass } from "../../components/ui";
import type { FolderSide } from "../../lib/contract/records";
import { BrowseButton } from "./FolderPicker";

// One side of a comparison: this computer or a saved server, and a folder on it.
export function SidePicker({
  label,
  side,
  servers,
  onChange,
}: {
  label: string;
  side: FolderSide;
  servers: { id: string; name: string }[];
  onChange: (side: FolderSide) => void;
}) {
  return (
    <fieldset className="flex-1 space-y-2" data-side={label.toLowerCase()}>
      <legend className={labelClass}>{label}</legend>
      <select
        className={fieldClass}
        aria-label={`${label} location`}
        value={side.serverId ?? ""}
        onChange={(e) => onChange({ ...side, serverId: e.target.value || null })}
      >
        <option value="">This computer</option>
        {servers.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
      <div className="flex gap-2">
        <input
          className={fieldClass}
          aria-label={`${label} folder`}
          placeholder="/path/to/folder or ~/folder"
          value={side.path}
          onChange={(e) => onChange({ ...side, path: e.target.value })}
        />
        <BrowseButton label={label} serverId={side.serverId} onPick={(path) => onChange({ ...side, path })} />
      </div>
    </fieldset>
  );
}
