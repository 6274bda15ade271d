import { useState } from "react";
import { Cable } from "lucide-react";
import { Modal } from "../../../components/Modal";
import { primaryButton, secondaryButton } from "../../../components/ui";
import type { SerialSettings } from "../../../lib/contract/records";
import { openSerialTab } from "../../../store/serialOpener";
import { SerialFields } from "../SerialFields";
import { DEFAULT_SERIAL, serialSettingsError, serialTitle } from "../serialSettings";
import { useSerialDevices } from "../useSerialDevices";

// The local workspace's way to a serial console: a form for the line, then a terminal tab on it.
export function SerialConsoleButton({ workspaceId }: { workspaceId: string }) {
  const [open, setOpen] = useState(false);
  const [settings, setSettings] = useState<SerialSettings>(DEFAULT_SERIAL);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const devices = useSerialDevices(open);
  // The first device found is the likely one, until the user edits the field (a cleared field stays clear).
  const [deviceEdited, setDeviceEdited] = useState(false);
  const chosen = deviceEdited ? settings.device : settings.device || devices[0]?.path || "";

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    const line = { ...settings, device: chosen };
    const wrong = serialSettingsError(line);
    setError(wrong);
    if (wrong || busy) return;
    setBusy(true);
    const failed = await openSerialTab(workspaceId, line, serialTitle(line));
    setBusy(false);
    setError(failed);
    if (!failed) setOpen(false);
  };

  return (
    <>
      <button
        type="button"
        title="Serial Console"
        onClick={() => setOpen(true)}
        className="flex h-7 items-center gap-1 rounded-md px-2 text-sm text-secondary hover:bg-hover"
      >
        <Cable size={14} /> Serial
      </button>
      {open && (
        <Modal onClose={() => setOpen(false)} dismissable={!busy} labelledBy="serial-dialog-title" className="max-w-lg">
          <form onSubmit={submit} noValidate className="space-y-4 p-6" data-serial-form>
            <h2 id="serial-dialog-title" className="text-base font-semibold text-primary">
              Serial Console
            </h2>
            <SerialFields
              settings={{ ...settings, device: chosen }}
              devices={devices}
              onChange={(fields) => {
                if ("device" in fields) setDeviceEdited(true);
                setSettings((s) => ({ ...s, device: chosen, ...fields }));
              }}
            />
            {error && (
              <p role="alert" className="text-sm text-red-500">
                {error}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <button type="button" className={secondaryButton} onClick={() => setOpen(false)} disabled={busy}>
                Cancel
              </button>
              <button type="submit" className={primaryButton} disabled={busy}>
                {busy ? "Opening..." : "Open"}
              </button>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
