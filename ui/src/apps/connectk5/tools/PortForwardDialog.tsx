import { useState } from "react";
import { Modal } from "../../../components/Modal";
import { Field } from "../../../components/Field";
import { X } from "lucide-react";
import { iconButton, labelClass, primaryButton, secondaryButton } from "../../../components/ui";
import type { PortForwardInput, PortForwardType } from "../../../lib/contract/records";
import { toast } from "../../../store/appStore";
import { forwardFormError, wholeNumber } from "./rules";

const TYPES: { value: PortForwardType; label: string }[] = [
  { value: "local-to-remote", label: "Local → Remote (Access remote service locally)" },
  { value: "remote-to-local", label: "Remote → Local (Expose local service to remote)" },
  { value: "dynamic", label: "Dynamic (SOCKS proxy)" },
];

interface Props {
  initial: PortForwardInput;
  editing: boolean;
  onSave: (form: PortForwardInput) => Promise<void>;
  onClose: () => void;
}

export function PortForwardDialog({ initial, editing, onSave, onClose }: Props) {
  const [form, setForm] = useState(initial);
  const [busy, setBusy] = useState(false);
  const set = <K extends keyof PortForwardInput>(key: K, value: PortForwardInput[K]) =>
    setForm((f) => ({ ...f, [key]: value }));

  const save = async () => {
    const problem = forwardFormError(form);
    if (problem) return toast("error", problem);
    setBusy(true);
    try {
      // Sent as held; for a dynamic forward the hidden remote fields go along unchanged.
      await onSave(form);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal onClose={onClose} labelledBy="forward-dialog-title" dismissable={!busy} className="w-[32rem]">
      <div className="flex items-center justify-between border-b border-default px-5 py-3">
        <h2 id="forward-dialog-title" className="text-base font-semibold">
          {editing ? "Edit Port Forward" : "Add Port Forward"}
        </h2>
        <button type="button" aria-label="Close" title="Close" className={`${iconButton} h-8 w-8`} onClick={onClose}>
          <X size={18} />
        </button>
      </div>
      <form
        className="flex flex-col gap-3 p-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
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
          <input
            type="checkbox"
            checked={form.autoReconnect}
            onChange={(e) => set("autoReconnect", e.target.checked)}
          />{" "}
          Auto-reconnect on disconnect
        </label>
        <div className="mt-2 flex justify-end gap-2">
          <button type="button" className={secondaryButton} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className={primaryButton} disabled={busy}>
            {editing ? "Save Changes" : "Save & Start"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
