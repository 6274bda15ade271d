import type { SyncDirection } from "../../lib/contract/records";
import type { CompareForm, SetCompareField } from "./useCompareSync";

const DIRECTIONS: { key: SyncDirection; label: string }[] = [
  { key: "left_to_right", label: "Mirror left → right" },
  { key: "right_to_left", label: "Mirror right → left" },
  { key: "both", label: "Both ways (newer wins)" },
];

// How the folders are compared and synchronised: the direction, deletes, content hashes and time tolerance.
export function SyncOptions({ form, set }: { form: CompareForm; set: SetCompareField }) {
  const both = form.direction === "both";
  return (
    <div className="flex flex-wrap items-center gap-4 text-sm">
      <select
        className="input px-3 py-2 text-sm"
        aria-label="Direction"
        value={form.direction}
        onChange={(e) => set("direction", e.target.value as SyncDirection)}
      >
        {DIRECTIONS.map((d) => (
          <option key={d.key} value={d.key}>
            {d.label}
          </option>
        ))}
      </select>
      <label className="flex items-center gap-2">
        <input
          type="checkbox"
          checked={!both && form.deletes}
          disabled={both}
          onChange={(e) => set("deletes", e.target.checked)}
        />
        Delete what the other side does not have
      </label>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={form.contentCheck} onChange={(e) => set("contentCheck", e.target.checked)} />
        Compare contents (SHA-256)
      </label>
      <label className="flex items-center gap-2">
        Time tolerance
        <input
          type="number"
          min={0}
          className="input w-16 px-2 py-1 text-sm"
          aria-label="Time tolerance in seconds"
          value={form.toleranceSeconds}
          onChange={(e) => set("toleranceSeconds", Math.max(0, Number(e.target.value) || 0))}
        />
        s
      </label>
    </div>
  );
}
