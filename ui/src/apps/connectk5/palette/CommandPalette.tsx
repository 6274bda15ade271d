import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Pencil, Trash2 } from "lucide-react";
import { Modal } from "../../../components/Modal";
import { primaryButton, secondaryButton } from "../../../components/ui";
import { savedLayouts, snippets, vaultCommands, vaultProjects } from "../../../lib/api/vault";
import { errorText } from "../../../lib/errors";
import { parseQuickConnect } from "../../../lib/quickConnect";
import { missingPlaceholder, placeholders, searchPalette, snippetText, type PaletteEntry } from "../../../lib/snippets";
import { useAppStore } from "../../../store/appStore";
import { connectServer, openTab } from "../../../store/openers";
import { paneStore } from "../../../store/panes";
import { findWorkspace } from "../../../store/workspaces";
import type { Snippet } from "../../../lib/contract/records";
import { sendTyped } from "../terminal/terminalInputs";
import { shell } from "../../../lib/bridge";
import { openAddress } from "../../../store/quickConnect";
import { QuickConnectDialog } from "./QuickConnectDialog";
import { SnippetDialog } from "./SnippetDialog";
import { LayoutsDialog } from "../workspace/LayoutsDialog";
import { openSavedLayout } from "../workspace/restore";

interface Entry extends PaletteEntry {
  run: () => void;
  // Text for terminals: a snippet (with its placeholders) or a vault command (never run at once).
  send?: { body: string; runAtOnce: boolean };
  // A saved snippet, which can be edited and deleted from its row.
  snippet?: Snippet;
}

// The active workspace's current terminal, where palette text goes (with the rest of a broadcast group).
function currentTerminal(): { workspaceId: string; tabId: string } | null {
  const state = useAppStore.getState();
  const ws = findWorkspace(state.activeWorkspaceId);
  const tab = ws?.tabs.find((t) => t.id === ws.activeTabId);
  if (!ws || !tab || (tab.type !== "terminal" && tab.type !== "local-terminal")) return null;
  return { workspaceId: ws.id, tabId: tab.id };
}

function sendText(body: string, values: Record<string, string>, runAtOnce: boolean): void {
  const target = currentTerminal();
  if (!target) {
    useAppStore.getState().addToast("warning", "Open a terminal to send text to it");
    return;
  }
  sendTyped(target.workspaceId, target.tabId, snippetText(body, values, runAtOnce));
}

function actions(newSnippet: () => void, quick: (text: string) => void, layouts: () => void): Entry[] {
  const ws = () => useAppStore.getState().activeWorkspaceId;
  const onWorkspace = (run: (id: string) => void) => () => {
    const id = ws();
    if (id) run(id);
  };
  return [
    {
      id: "a-split-right",
      group: "Action",
      title: "Split Pane Right",
      run: onWorkspace((id) => paneStore.split(id, "row")),
    },
    {
      id: "a-split-down",
      group: "Action",
      title: "Split Pane Down",
      run: onWorkspace((id) => paneStore.split(id, "column")),
    },
    { id: "a-zoom", group: "Action", title: "Zoom Pane", run: onWorkspace((id) => paneStore.toggleZoom(id)) },
    {
      id: "a-broadcast",
      group: "Action",
      title: "Toggle Broadcast Input",
      run: onWorkspace((id) => paneStore.setBroadcast(id, !findWorkspace(id)?.broadcast)),
    },
    {
      id: "a-terminal",
      group: "Action",
      title: "New Terminal",
      run: onWorkspace((id) => void openTab(id, "terminal")),
    },
    { id: "a-snippet", group: "Action", title: "New Snippet...", run: newSnippet },
    { id: "a-quick", group: "Action", title: "Quick Connect...", run: () => quick("") },
    { id: "a-layouts", group: "Action", title: "Saved Layouts...", run: layouts },
  ];
}

async function loadEntries(): Promise<Entry[]> {
  const [saved, projects, layouts] = await Promise.all([
    snippets.list(),
    vaultProjects.list().catch(() => []),
    savedLayouts.list().catch(() => []),
  ]);
  const commands = (await Promise.all(projects.map((p) => vaultCommands.list(p.id).catch(() => [])))).flat();
  const servers = useAppStore.getState().servers;
  return [
    ...saved.map((s: Snippet) => ({
      id: `s-${s.id}`,
      group: "Snippet",
      title: s.name,
      detail: s.description ?? s.body,
      run: () => {},
      send: { body: s.body, runAtOnce: s.runAtOnce },
      snippet: s,
    })),
    ...commands.map((c) => ({
      id: `c-${c.id}`,
      group: "Command",
      title: c.name,
      detail: c.command,
      run: () => {},
      send: { body: c.command, runAtOnce: false },
    })),
    ...layouts.map((l) => ({
      id: `l-${l.id}`,
      group: "Layout",
      title: l.name,
      run: () => void openSavedLayout(l),
    })),
    ...servers.map((s) => ({
      id: `v-${s.id}`,
      group: "Server",
      title: s.name,
      detail: `${s.username}@${s.host}:${s.port}`,
      run: () => void connectServer(s),
    })),
  ];
}

// Values for a snippet's placeholders, asked for before it is sent: it opens on the first, and sends only once
// each has one.
function PlaceholderForm({ entry, onDone }: { entry: Entry; onDone: () => void }) {
  const names = placeholders(entry.send!.body);
  const [values, setValues] = useState<Record<string, string>>({});
  const [missing, setMissing] = useState<string | null>(null);
  const form = useRef<HTMLFormElement>(null);
  const focusField = (name: string) =>
    form.current?.querySelector<HTMLInputElement>(`[data-placeholder="${CSS.escape(name)}"]`)?.focus();
  // The form takes the palette's place in the same dialog, after the dialog placed its own focus.
  useEffect(() => {
    if (names.length > 0) focusField(names[0]);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <form
      ref={form}
      noValidate
      className="space-y-2 p-3"
      onSubmit={(event) => {
        event.preventDefault();
        const empty = missingPlaceholder(names, values);
        setMissing(empty);
        if (empty !== null) {
          focusField(empty);
          return;
        }
        onDone();
        sendText(entry.send!.body, values, entry.send!.runAtOnce);
      }}
    >
      <p className="text-sm font-medium text-primary">{entry.title}</p>
      {names.map((name, i) => (
        <label key={name} className="block text-xs text-secondary">
          {name}
          <input
            data-autofocus={i === 0 ? "" : undefined}
            data-placeholder={name}
            required
            aria-invalid={missing === name}
            className="mt-0.5 w-full rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary"
            value={values[name] ?? ""}
            onChange={(event) => setValues({ ...values, [name]: event.target.value })}
          />
        </label>
      ))}
      {missing !== null && (
        <p role="alert" className="text-xs text-red-500">
          Enter a value for {missing}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" className={secondaryButton} onClick={onDone}>
          Cancel
        </button>
        <button type="submit" className={primaryButton}>
          Send
        </button>
      </div>
    </form>
  );
}

// What the palette hands on to the dialogs it opens.
interface PaletteOpeners {
  onNewSnippet: () => void;
  onEditSnippet: (snippet: Snippet) => void;
  onQuickConnect: (text: string) => void;
  onLayouts: () => void;
}

// The palette's entries, loaded when it opens and again after a snippet is deleted.
function usePaletteEntries(): [Entry[], () => void] {
  const [loaded, setLoaded] = useState<Entry[]>([]);
  const [stamp, setStamp] = useState(0);
  useEffect(() => {
    let live = true;
    loadEntries().then(
      (entries) => live && setLoaded(entries),
      (error) => useAppStore.getState().addToast("error", errorText(error)),
    );
    return () => {
      live = false;
    };
  }, [stamp]);
  return [loaded, useCallback(() => setStamp((n) => n + 1), [])];
}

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

function SnippetButtons({ snippet, onEdit, reload }: { snippet: Snippet; onEdit: () => void; reload: () => void }) {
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

function Palette({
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
          <ul id="palette-list" role="listbox" className="max-h-80 overflow-y-auto py-1">
            {found.map((entry, i) => (
              <li
                key={entry.id}
                role="option"
                aria-selected={i === selected}
                data-palette-entry={entry.id}
                onMouseEnter={() => setSelected(i)}
                onClick={() => choose(entry)}
                className={`flex cursor-pointer items-baseline gap-2 px-3 py-1.5 ${i === selected ? "bg-accent-light" : ""}`}
              >
                <span className="w-16 shrink-0 text-[0.7rem] text-tertiary uppercase">{entry.group}</span>
                <span className="truncate text-sm whitespace-pre text-primary">{entry.title}</span>
                {entry.detail && (
                  <span className="min-w-0 flex-1 truncate text-xs whitespace-pre text-tertiary">{entry.detail}</span>
                )}
                {entry.snippet && (
                  <SnippetButtons
                    snippet={entry.snippet}
                    onEdit={() => onEditSnippet(entry.snippet!)}
                    reload={reload}
                  />
                )}
              </li>
            ))}
            {found.length === 0 && <li className="px-3 py-2 text-sm text-tertiary">Nothing matches</li>}
          </ul>
        </div>
      )}
    </Modal>
  );
}

// Ctrl+Shift+P opens the palette anywhere in the connection manager, also from inside a terminal.
export function CommandPalette() {
  const [open, setOpen] = useState(false);
  // A snippet being written: true for a new one.
  const [creating, setCreating] = useState<Snippet | true | null>(null);
  const [quick, setQuick] = useState<string | null>(null);
  const [layouts, setLayouts] = useState(false);
  const unlocked = useAppStore((s) => s.isAuthenticated && !s.isLocked);

  useEffect(() => {
    if (!unlocked) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || !event.shiftKey || event.altKey || event.key.toLowerCase() !== "p")
        return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(true);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [unlocked]);

  // ssh:// addresses (the command line's, and those later starts hand to this window) connect once the profile
  // is open (a saved server's login, or the SSH agent or a key); one that fails shows in the quick-connect form.
  useEffect(() => {
    if (!unlocked) return;
    const takeAll = async () => {
      for (;;) {
        const url = await shell.app.takeLaunchTarget().catch(() => null);
        if (!url) return;
        try {
          await openAddress(url);
        } catch (error) {
          useAppStore.getState().addToast("error", `Could not connect to ${url}: ${errorText(error)}`);
          setQuick(url);
        }
      }
    };
    void takeAll();
    return shell.app.onLaunchTarget(() => void takeAll());
  }, [unlocked]);

  if (!unlocked) return null;
  return (
    <>
      {open && (
        <Palette
          onClose={() => setOpen(false)}
          onNewSnippet={() => {
            setOpen(false);
            setCreating(true);
          }}
          onEditSnippet={(snippet) => {
            setOpen(false);
            setCreating(snippet);
          }}
          onQuickConnect={(text) => {
            setOpen(false);
            setQuick(text);
          }}
          onLayouts={() => {
            setOpen(false);
            setLayouts(true);
          }}
        />
      )}
      {creating !== null && (
        <SnippetDialog editing={creating === true ? undefined : creating} onClose={() => setCreating(null)} />
      )}
      {quick !== null && <QuickConnectDialog initial={quick} onClose={() => setQuick(null)} />}
      {layouts && (
        <LayoutsDialog workspaceId={useAppStore.getState().activeWorkspaceId} onClose={() => setLayouts(false)} />
      )}
    </>
  );
}
