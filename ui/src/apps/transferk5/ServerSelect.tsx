import { fieldClass } from "../../components/ui";
import type { Server } from "../../store/types";

// A saved server to pick, by name; the empty value until one is chosen.
export function ServerSelect({
  label,
  servers,
  value,
  onChange,
}: {
  label: string;
  servers: Pick<Server, "id" | "name">[];
  value: string;
  onChange: (serverId: string) => void;
}) {
  return (
    <select aria-label={label} className={fieldClass} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">Choose a server</option>
      {servers.map((s) => (
        <option key={s.id} value={s.id}>
          {s.name}
        </option>
      ))}
    </select>
  );
}
