import { useState } from "react";
import { Modal } from "../../../components/Modal";
import { X } from "lucide-react";
import { iconButton, primaryButton, secondaryButton } from "../../../components/ui";
import type { PortForwardInput } from "../../../lib/contract/records";
import { toast } from "../../../store/appStore";
import { PortForwardFields, type SetForwardField } from "./PortForwardFields";
import { forwardFormError } from "./rules";

interface Props {
  initial: PortForwardInput;
  editing: boolean;
  onSave: (form: PortForwardInput) => Promise<void>;
  onClose: () => void;
}

export function PortForwardDialog({ initial, editing, onSave, onClose }: Props) {
  const [form, setForm] = useState(initial);
  const [busy, setBusy] = useState(false);
  const set: SetForwardField = (key, value) => setForm((f) => ({ ...f, [key]: value }));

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
        <PortForwardFields form={form} set={set} />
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
