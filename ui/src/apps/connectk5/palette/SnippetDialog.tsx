import { useState } from "react";
import { Modal } from "../../../components/Modal";
import { primaryButton, secondaryButton } from "../../../components/ui";
import { snippets } from "../../../lib/api/vault";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import type { Snippet } from "../../../lib/contract/records";

const field = "mt-0.5 w-full rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary";

// A new snippet, or one saved before (`editing`): its text may hold {{name}} placeholders, asked for each time
// it is sent.
export function SnippetDialog({ editing, onClose }: { editing?: Snippet; onClose: () => void }) {
  const [name, setName] = useState(editing?.name ?? "");
  const [body, setBody] = useState(editing?.body ?? "");
  const [description, setDescription] = useState(editing?.description ?? "");
  const [runAtOnce, setRunAtOnce] = useState(editing?.runAtOnce ?? false);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      const input = { name: name.trim(), body, description: description.trim() || null, runAtOnce };
      await (editing ? snippets.update(editing.id, input) : snippets.create(input));
      useAppStore.getState().addToast("success", `Snippet "${name.trim()}" saved`);
      onClose();
    } catch (error) {
      useAppStore.getState().addToast("error", `Failed to save snippet: ${errorText(error)}`);
      setBusy(false);
    }
  };
  return (
    <Modal onClose={onClose} labelledBy="snippet-title" className="w-[32rem] max-w-[90vw]" dismissable={!busy}>
      <form
        className="space-y-3 p-5"
        onSubmit={(event) => {
          event.preventDefault();
          if (name.trim() && body) void save();
        }}
      >
        <h2 id="snippet-title" className="text-lg font-semibold text-primary">
          {editing ? "Edit Snippet" : "New Snippet"}
        </h2>
        <label className="block text-sm text-secondary">
          Name
          <input data-autofocus="" className={field} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="block text-sm text-secondary">
          Text (use {"{{name}}"} for values asked when sending)
          <textarea
            id="snippet-body"
            className={`${field} font-mono`}
            rows={4}
            value={body}
            onChange={(e) => setBody(e.target.value)}
          />
        </label>
        <label className="block text-sm text-secondary">
          Description
          <input className={field} value={description} onChange={(e) => setDescription(e.target.value)} />
        </label>
        <label className="flex items-center gap-2 text-sm text-secondary">
          <input type="checkbox" checked={runAtOnce} onChange={(e) => setRunAtOnce(e.target.checked)} />
          Run at once (otherwise the text waits for Enter)
        </label>
        <div className="flex justify-end gap-2">
          <button type="button" className={secondaryButton} onClick={onClose} disabled={busy}>
            Cancel
          </button>
          <button type="submit" className={primaryButton} disabled={busy || !name.trim() || !body}>
            Save Snippet
          </button>
        </div>
      </form>
    </Modal>
  );
}
