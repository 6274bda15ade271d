import type { SerialDevice, SerialSettings } from "../../lib/contract/records";
import { fieldClass, labelClass } from "../../components/ui";
import { SERIAL_SPEEDS } from "./serialSettings";

interface Props {
  settings: SerialSettings;
  devices: SerialDevice[];
  onChange: (fields: Partial<SerialSettings>) => void;
}

function Choice<T extends string | number>({
  id,
  label,
  value,
  options,
  onChange,
}: {
  id: string;
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (value: T) => void;
}) {
  return (
    <div>
      <label htmlFor={id} className={labelClass}>
        {label}
      </label>
      <select
        id={id}
        value={String(value)}
        onChange={(e) => onChange(options.find(([v]) => String(v) === e.target.value)?.[0] ?? value)}
        className={fieldClass}
      >
        {options.map(([v, text]) => (
          <option key={String(v)} value={String(v)}>
            {text}
          </option>
        ))}
      </select>
    </div>
  );
}

// A serial line's settings: the device (from the list of those present, or any typed path), speed, framing,
// flow control and what Enter sends.
// The device: one of those present, or any path typed.
function DeviceField({ device, devices, onChange }: Pick<Props, "devices" | "onChange"> & { device: string }) {
  return (
    <div>
      <label htmlFor="serial-device" className={labelClass}>
        Device *
      </label>
      <input
        id="serial-device"
        list="serial-devices"
        placeholder="/dev/ttyUSB0"
        value={device}
        onChange={(e) => onChange({ device: e.target.value })}
        className={`${fieldClass} font-mono`}
      />
      <datalist id="serial-devices">
        {devices.map((d) => (
          <option key={d.path} value={d.path}>
            {d.description}
          </option>
        ))}
      </datalist>
      <p className="mt-1 text-xs text-tertiary" data-serial-device-count={devices.length}>
        {devices.length === 0
          ? "No serial device found; plug one in, or type a path."
          : `Found: ${devices.map((d) => d.path + (d.description ? ` (${d.description})` : "")).join(", ")}`}
      </p>
    </div>
  );
}

export function SerialFields({ settings, devices, onChange }: Props) {
  return (
    <div className="space-y-3">
      <DeviceField device={settings.device} devices={devices} onChange={onChange} />
      <div className="grid grid-cols-3 gap-3">
        <Choice
          id="serial-speed"
          label="Speed"
          value={settings.speed}
          options={SERIAL_SPEEDS.map((s) => [s, String(s)] as const)}
          onChange={(speed) => onChange({ speed })}
        />
        <Choice
          id="serial-data-bits"
          label="Data bits"
          value={settings.dataBits}
          options={[8, 7, 6, 5].map((b) => [b, String(b)] as const)}
          onChange={(dataBits) => onChange({ dataBits })}
        />
        <Choice
          id="serial-parity"
          label="Parity"
          value={settings.parity}
          options={[
            ["none", "None"],
            ["even", "Even"],
            ["odd", "Odd"],
          ]}
          onChange={(parity) => onChange({ parity })}
        />
        <Choice
          id="serial-stop-bits"
          label="Stop bits"
          value={settings.stopBits}
          options={[
            [1, "1"],
            [2, "2"],
          ]}
          onChange={(stopBits) => onChange({ stopBits })}
        />
        <Choice
          id="serial-flow"
          label="Flow control"
          value={settings.flowControl}
          options={[
            ["none", "None"],
            ["rtscts", "RTS/CTS"],
            ["xonxoff", "XON/XOFF"],
          ]}
          onChange={(flowControl) => onChange({ flowControl })}
        />
        <Choice
          id="serial-enter"
          label="Enter sends"
          value={settings.enter}
          options={[
            ["cr", "CR"],
            ["lf", "LF"],
            ["crlf", "CR LF"],
          ]}
          onChange={(enter) => onChange({ enter })}
        />
      </div>
    </div>
  );
}
