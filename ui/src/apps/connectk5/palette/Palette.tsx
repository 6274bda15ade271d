import { useMemo, useState } from "react";
import { Modal } from "../../../components/Modal";
import type { Snippet } from "../../../lib/contract/records";
import { parseQuickConnect } from "../../../lib/quickConnect";
import { placeholders, searchPalette } from "../../../lib/snippets";
import { PlaceholderForm } from "./PlaceholderForm";
import { sendText } from "./sendToTerminal";
import { SnippetButtons } from "./SnippetButtons";
import { actions, type Entry, usePaletteEntries } from "./usePaletteEntries";

// What the palette hands on to the dialogs it opens.
interface PaletteOpeners {
  onNewSnippet: () => void;
  onEditSnippet: (snippet: Snippet) => void;
  onQuickConnect: (text: string) => void;
  onLayouts: () => void;
}

// The entries found, the selected one marked; a snippet's row carries its edit and delete buttons.
function PaletteOptions({
  found,
  selected,
  onHover,
  onChoose,
  onEditSnippet,
  reload,
}: {
  found: Entry[];
  selected: number;
  onHover: (index: number) => void;
  onChoose: (entry: Entry) => void;
  onEditSnippet: (snippet: Snippet) => void;
  reload: () => void;
}) {
  return (
    <ul id="palette-list" role="listbox" className="max-h-80 overflow-y-auto py-1">
      {found.map((entry, i) => (
        <li
          key={entry.id}
          role="option"
          aria-selected={i === selected}
          data-palette-entry={entry.id}
          onMouseEnter={() => onHover(i)}
          onClick={() => onChoose(entry)}
          className={`flex cursor-pointer items-baseline gap-2 px-3 py-1.5 ${i === selected ? "bg-accent-light" : ""}`}
        >
          <span className="w-16 shrink-0 text-[0.7rem] text-tertiary uppercase">{entry.group}</span>
          <span className="truncate text-sm whitespace-pre text-primary">{entry.title}</span>
          {entry.detail && (
            <span className="min-w-0 flex-1 truncate text-xs whitespace-pre text-tertiary">{entry.detail}</span>
          )}
          {entry.snippet && (
            <SnippetButtons snippet={entry.snippet} onEdit={() => onEditSnippet(entry.snippet!)} reload={reload} />
          )}
        </li>
      ))}
      {found.length === 0 && <li className="px-3 py-2 text-sm text-tertiary">Nothing matches</li>}
    </ul>
  );
}

// Searches the entries as typed; Enter or a click runs one (a snippet with placeholders asks for their values
// first).
export function Palette({
  onClose,
  onNewSnippet,
  onEditSnippet,
  onQuickConnect,
  onLayouts,
}: { onClose: () => void } & PaletteOpeners) {
  const [query, setQuery] = useState("");
  const [loaded, reload] = usePaletteEntries();
  const [selected, setSelected] = useState(0);
  const [asking, setAsking] = useState<Entry | null>(null);

  const all = useMemo(
    () => [...loaded, ...actions(onNewSnippet, onQuickConnect, onLayouts)],
    [loaded, onNewSnippet, onQuickConnect, onLayouts],
  );
  // A host typed into the palette can be reached at once.
  const typed = query.trim();
  const host: Entry[] =
    /@|^ssh\b/.test(typed) && parseQuickConnect(typed).ok
      ? [{ id: "q-typed", group: "Connect", title: `Connect to ${typed}`, run: () => onQuickConnect(typed) }]
      : [];
  const found = [...host, ...searchPalette(all, query)];
  const choose = (entry: Entry | undefined) => {
    if (!entry) return;
    if (entry.send && placeholders(entry.send.body).length > 0) {
      setAsking(entry);
      return;
    }
    onClose();
    if (entry.send) sendText(entry.send.body, {}, entry.send.runAtOnce);
    else entry.run();
  };

  return (
    <Modal onClose={onClose} labelledBy="palette-title" className="w-[36rem] max-w-[90vw] self-start mt-24">
      <h2 id="palette-title" className="sr-only">
        Command Palette
      </h2>
      {asking ? (
        <PlaceholderForm entry={asking} onDone={onClose} />
      ) : (
        <div role="combobox" aria-expanded="true" aria-controls="palette-list" aria-haspopup="listbox">
          <input
            data-autofocus=""
            aria-label="Search snippets, commands, servers and actions"
            placeholder="Search snippets, commands, servers and actions"
            className="w-full border-b border-default bg-transparent px-3 py-2.5 text-sm text-primary outline-none"
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setSelected(0);
            }}
            onKeyDown={(event) => {
              if (event.key === "ArrowDown") setSelected((i) => Math.min(i + 1, found.length - 1));
              else if (event.key === "ArrowUp") setSelected((i) => Math.max(i - 1, 0));
              else if (event.key === "Enter") choose(found[selected]);
              else return;
              event.preventDefault();
            }}
          />
          <PaletteOptions
            found={found}
            selected={selected}
            onHover={setSelected}
            onChoose={choose}
            onEditSnippet={onEditSnippet}
            reload={reload}
          />
        </div>
      )}
    </Modal>
  );
}
