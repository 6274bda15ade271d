import { useCallback, useEffect, useState } from "react";
import { Modal } from "../../../components/Modal";
import { dangerButton, primaryButton, secondaryButton } from "../../../components/ui";
import { savedLayouts } from "../../../lib/api/vault";
import type { SavedLayout } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { suggestedName } from "../../../lib/savedLayouts";
import { useAppStore } from "../../../store/appStore";
import { savedLayoutStore, templateOfWorkspace } from "../../../store/savedLayouts";
import { openSavedLayout } from "./restore";

const field = "w-full rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary";

function LayoutRow({ layout, onChanged, onOpen }: { layout: SavedLayout; onChanged: () => void; onOpen: () => void }) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const rename = async () => {
    const name = renaming?.trim();
    if (!name) return;
    if (await savedLayoutStore.rename(layout.id, layout.layout, name)) {
      setRenaming(null);
      onChanged();
    }
  };
  return (
    <li data-layout-row={layout.name} className="flex items-center gap-2 py-1.5">
      {renaming === null ? (
        <span className="min-w-0 flex-1 truncate text-sm text-primary">{layout.name}</span>
      ) : (
        <form
          className="flex min-w-0 flex-1 gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            void rename();
          }}
        >
          <input
            aria-label="New layout name"
            autoFocus
            className={field}
            value={renaming}
            onChange={(event) => setRenaming(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Escape") return;
              event.stopPropagation();
              setRenaming(null);
            }}
          />
          <button type="submit" className={secondaryButton} disabled={!renaming.trim()}>
            Rename
          </button>
        </form>
      )}
      {renaming === null && (
        <>
          <button type="button" className={primaryButton} onClick={onOpen}>
            Open
          </button>
          <button type="button" className={secondaryButton} onClick={() => setRenaming(layout.name)}>
            Rename
          </button>
          <button
            type="button"
            className={dangerButton}
            onClick={() => void savedLayoutStore.remove(layout.id, layout.name).then((ok) => ok && onChanged())}
          >
            Delete
          </button>
        </>
      )}
    </li>
  );
}

// The saved pane layouts: the current workspace's saved under a name, the others opened, renamed or deleted.
export function LayoutsDialog({ workspaceId, onClose }: { workspaceId: string | null; onClose: () => void }) {
  const [list, setList] = useState<SavedLayout[]>([]);
  const [name, setName] = useState(() => {
    const template = workspaceId ? templateOfWorkspace(workspaceId) : null;
    return template ? suggestedName(template) : "";
  });
  const reload = useCallback(() => {
    savedLayouts.list().then(setList, (error) => useAppStore.getState().addToast("error", errorText(error)));
  }, []);
  useEffect(reload, [reload]);

  return (
    <Modal onClose={onClose} labelledBy="layouts-title" className="w-[36rem] max-w-[90vw]">
      <div className="space-y-3 p-5">
        <h2 id="layouts-title" className="text-lg font-semibold text-primary">
          Saved Layouts
        </h2>
        {workspaceId && (
          <form
            className="flex items-end gap-2"
            onSubmit={(event) => {
              event.preventDefault();
              if (name.trim()) void savedLayoutStore.save(workspaceId, name.trim()).then((ok) => ok && reload());
            }}
          >
            <label className="block min-w-0 flex-1 text-sm text-secondary">
              Save this workspace&apos;s panes as
              <input
                data-autofocus=""
                aria-label="Layout name"
                className={`mt-0.5 ${field}`}
                // The suggestion is selected, so typing a name replaces it.
                onFocus={(event) => event.currentTarget.select()}
                value={name}
                onChange={(event) => setName(event.target.value)}
              />
            </label>
            <button type="submit" className={primaryButton} disabled={!name.trim()}>
              Save Layout
            </button>
          </form>
        )}
        <ul className="max-h-80 divide-y divide-default overflow-y-auto">
          {list.map((layout) => (
            <LayoutRow
              key={layout.id}
              layout={layout}
              onChanged={reload}
              onOpen={() => {
                onClose();
                void openSavedLayout(layout);
              }}
            />
          ))}
          {list.length === 0 && <li className="py-2 text-sm text-tertiary">No saved layouts yet</li>}
        </ul>
        <div className="flex justify-end">
          <button type="button" className={secondaryButton} onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </Modal>
  );
}
