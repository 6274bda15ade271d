import { Pencil, Trash2 } from "lucide-react";
import { snippets } from "../../../lib/api/vault";
import { shell } from "../../../lib/bridge";
import type { Snippet } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";

async function deleteSnippet(snippet: Snippet, reload: () => void): Promise<void> {
  const sure = await shell.dialog
    .confirm(`Delete the snippet "${snippet.name}"?`, { title: "Delete snippet", kind: "warning" })
    .catch(() => false);
  if (!sure) return;
  try {
    await snippets.remove(snippet.id);
    useAppStore.getState().addToast("success", `Snippet "${snippet.name}" deleted`);
    reload();
  } catch (error) {
    useAppStore.getState().addToast("error", `Failed to delete snippet: ${errorText(error)}`);
  }
}

// A saved snippet's row buttons: edit it, or delete it (after asking) and reload the entries.
export function SnippetButtons({
  snippet,
  onEdit,
  reload,
}: {
  snippet: Snippet;
  onEdit: () => void;
  reload: () => void;
}) {
  const button = "rounded p-1 text-tertiary hover:bg-hover hover:text-primary";
  return (
    <span className="flex shrink-0 gap-0.5" onClick={(event) => event.stopPropagation()}>
      <button type="button" className={button} aria-label={`Edit snippet ${snippet.name}`} onClick={onEdit}>
        <Pencil size={12} />
      </button>
      <button
        type="button"
        className={button}
        aria-label={`Delete snippet ${snippet.name}`}
        onClick={() => void deleteSnippet(snippet, reload)}
      >
        <Trash2 size={12} />
      </button>
    </span>
  );
}
