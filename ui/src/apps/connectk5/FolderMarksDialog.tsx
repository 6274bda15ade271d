import { useState } from "react";
import { Modal } from "../../components/Modal";
import { MarksFields } from "../../components/MarksFields";
import { SchemeSelect } from "../../components/SchemeSelect";
import { primaryButton, secondaryButton } from "../../components/ui";
import type { Folder } from "../../store/types";
import { setFolderMarks } from "../../store/inventory";

// A folder's colour and label, which its servers without their own take.
export function FolderMarksDialog({ folder, onClose }: { folder: Folder; onClose: () => void }) {
  const [color, setColor] = useState(folder.color ?? "");
  const [label, setLabel] = useState(folder.label ?? "");
  const [scheme, setScheme] = useState(folder.terminalScheme ?? "");
  const [busy, setBusy] = useState(false);
  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="folder-marks-title" className="max-w-md">
      <form
        className="space-y-4 p-6"
        onSubmit={(event) => {
          event.preventDefault();
          setBusy(true);
          void setFolderMarks(folder, {
            color: color || null,
            label: label.trim() || null,
            terminalScheme: scheme || null,
          }).then((ok) => (ok ? onClose() : setBusy(false)));
        }}
      >
        <h2 id="folder-marks-title" className="text-base font-semibold text-primary">
          Colour, Label and Scheme of {folder.name}
        </h2>
        <MarksFields
          idPrefix="folder"
          color={color}
          label={label}
          onChange={(m) => {
            if (m.color !== undefined) setColor(m.color);
            if (m.label !== undefined) setLabel(m.label);
          }}
        />
        <SchemeSelect
          id="folder-scheme"
          value={scheme}
          inherited="As its parent folder, else the default"
          onChange={setScheme}
        />
        <div className="flex justify-end gap-3">
          <button type="button" onClick={onClose} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={busy} className={primaryButton}>
            Save
          </button>
        </div>
      </form>
    </Modal>
  );
}
