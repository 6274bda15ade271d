import { useState } from "react";
import { Modal } from "../../../components/Modal";
import { ErrorBox, labelClass, primaryButton, secondaryButton } from "../../../components/ui";
import { useFormAction } from "../../../hooks/useFormAction";
import { saveItem } from "../../../store/vault";
import { capitalized, kindOf, type ItemKindKey, type VaultItem } from "../kinds";
import { ItemFieldControl } from "./ItemFieldControl";
import { inputOf, inputProblem, shownFields, type Form } from "./itemForm";

interface Props {
  kind: ItemKindKey;
  projectId: string;
  // None: a new item.
  item: VaultItem | null;
  onClose: () => void;
  onSaved: () => void;
}

export function VaultItemDialog({ kind, projectId, item, onClose, onSaved }: Props) {
  const [form, setForm] = useState<Form>(() => (item ? { ...item } : { projectId }));
  const { busy, error, run } = useFormAction();
  const info = kindOf(kind);
  const set = (key: string, value: unknown) => setForm((current) => ({ ...current, [key]: value }));

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const input = inputOf(kind, form, projectId);
      const problem = inputProblem(kind, input);
      if (problem) return problem;
      const failed = await saveItem(info, projectId, item, input);
      if (failed) return failed;
      onSaved();
    });
  };

  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="vault-item-title" className="max-w-lg">
      <form onSubmit={submit}>
        <h2 id="vault-item-title" className="border-b border-default px-6 py-4 text-base font-semibold text-primary">
          {item ? "Edit" : "New"} {capitalized(info.noun)}
        </h2>
        <div className="scrollbar-thin max-h-[65vh] space-y-4 overflow-y-auto px-6 py-5">
          {shownFields(kind, form).map((spec, at) => (
            <div key={spec.key}>
              <label htmlFor={`vault-item-${spec.key}`} className={labelClass}>
                {spec.label}
                {spec.required && " *"}
              </label>
              <ItemFieldControl spec={spec} first={at === 0} form={form} set={set} />
              {spec.hint && <p className="mt-1 text-xs text-tertiary">{spec.hint}</p>}
            </div>
          ))}
          <ErrorBox message={error} />
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-4">
          <button type="button" onClick={onClose} disabled={busy} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={busy} className={primaryButton}>
            {busy ? "Saving..." : "Save"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
