import { Field } from "../../../components/Field";
import { labelClass } from "../../../components/ui";
import type { PortForwardInput, PortForwardType } from "../../../lib/contract/records";
import { wholeNumber } from "./rules";

const TYPES: { value: PortForwardType; label: string }[] = [
  { value: "local-to-remote", label: "Local → Remote (Access remote service locally)" },
  { value: "remote-to-local", label: "Remote → Local (Expose local service to remote)" },
  { value: "dynamic", label: "Dynamic (SOCKS proxy)" },
];

export type SetForwardField = <K extends keyof PortForwardInput>(key: K, value: PortForwardInput[K]) => void;

// A forward's fields: its name and type, the ports (a dynamic one has no remote end) and when it starts.
export function PortForwardFields({ form, set }: { form: PortForwardInput; set: SetForwardField }) {
  return (
    <>
      <Field
        id="forward-name"
        label="Profile Name:"
        value={form.name}
        placeholder="e.g., React Dev Server"
        onChange={(e) => set("name", e.target.value)}
      />
      <fieldset>
        <legend className={labelClass}>Forward Type:</legend>
        {TYPES.map((t) => (
          <label key={t.value} className="flex items-center gap-2 py-0.5 text-sm">
            <input
              type="radio"
              name="forward-type"
              value={t.value}
              checked={form.type === t.value}
              onChange={() => set("type", t.value)}
            />
            {t.label}
          </label>
        ))}
      </fieldset>
      <Field
        id="forward-local-port"
        label="Local Port:"
        type="number"
        value={form.localPort}
        onChange={(e) => set("localPort", wholeNumber(e.target.value))}
      />
      {form.type !== "dynamic" && (
        <>
          <Field
            id="forward-remote-host"
            label="Remote Host:"
            value={form.remoteHost}
            placeholder="localhost"
            onChange={(e) => set("remoteHost", e.target.value)}
          />
          <Field
            id="forward-remote-port"
            label="Remote Port:"
            type="number"
            value={form.remotePort}
            onChange={(e) => set("remotePort", wholeNumber(e.target.value))}
          />
        </>
      )}
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" checked={form.autoStart} onChange={(e) => set("autoStart", e.target.checked)} />{" "}
        Auto-start on connection
      </label>
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" checked={form.autoReconnect} onChange={(e) => set("autoReconnect", e.target.checked)} />{" "}
        Auto-reconnect on disconnect
      </label>
    </>
  );
}
