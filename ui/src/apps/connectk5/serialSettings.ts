// The serial console form's choices and its rules.
import type { SerialSettings } from "../../lib/contract/records";

export const SERIAL_SPEEDS = [
  300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, 1000000, 1152000,
  1500000, 2000000, 3000000, 4000000,
];

export const DEFAULT_SERIAL: SerialSettings = {
  device: "",
  speed: 115200,
  dataBits: 8,
  parity: "none",
  stopBits: 1,
  flowControl: "none",
  enter: "cr",
};

// What is wrong with the settings before they go to the core, or null.
export function serialSettingsError(s: SerialSettings): string | null {
  if (!s.device.trim()) return "Choose a device, or type its path";
  if (!s.device.trim().startsWith("/")) return "A device is a full path, such as /dev/ttyUSB0";
  return null;
}

// "ttyUSB0 9600 8N1": how a tab names its line.
export function serialTitle(s: SerialSettings): string {
  const name = s.device.split("/").pop() ?? s.device;
  return `${name} ${s.speed} ${s.dataBits}${s.parity[0].toUpperCase()}${s.stopBits}`;
}
