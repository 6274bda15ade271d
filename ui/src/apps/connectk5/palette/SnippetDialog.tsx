import { useState } from "react";
import { Modal } from "../../../components/Modal";
import { primaryButton, secondaryButton } from "../../../components/ui";
import { snippets } from "../../../lib/api/vault";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";

const field = "mt-0.5 w-full rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary";

// A new snippet: its text may hold {{name}} placeholders, asked for each time it is sent.
export function SnippetDialog({ onClose }: { onClose: () => void }) {
  const [name, setName] = useState("");
  const [body, setBody] = useState("");
  const [description, setDescription] = useState("");
  const [runAtOnce, setRunAtOnce] = useState(false);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      await snippets.create({ name: name.trim(), body, description: description.trim() || null, runAtOnce });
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
          New Snippet
        </h2>
        <label className="block text-sm text-secondary">
          Name
          <input data-autofocus="" className={field} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="block text-sm text-secondary">
          Text (use {"{{name}}"} for values asked when sending)
          <textarea className={`${field} font-mono`} rows={4} value={body} onChange={(e) => setBody(e.target.value)} />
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
