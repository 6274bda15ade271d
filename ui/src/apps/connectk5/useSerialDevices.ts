import { useEffect, useState } from "react";
import { serial } from "../../lib/api/consoles";
import type { SerialDevice } from "../../lib/contract/records";

// How often an open form looks for devices plugged in or pulled out.
const DEVICE_POLL_MS = 2000;

// The serial devices present while `open`, asked again now and then so a device plugged in shows.
export function useSerialDevices(open: boolean): SerialDevice[] {
  const [devices, setDevices] = useState<SerialDevice[]>([]);
  useEffect(() => {
    if (!open) return;
    let live = true;
    const look = () =>
      serial.devices().then(
        (found) => live && setDevices(found),
        () => {},
      );
    void look();
    const timer = setInterval(look, DEVICE_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [open]);
  return devices;
}
