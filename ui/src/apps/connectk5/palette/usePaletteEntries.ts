import { useCallback, useEffect, useState } from "react";
import { savedLayouts, snippets, vaultCommands, vaultProjects } from "../../../lib/api/vault";
import type { Snippet } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import type { PaletteEntry } from "../../../lib/snippets";
import { useAppStore } from "../../../store/appStore";
import { connectServer, openTab } from "../../../store/openers";
import { paneStore } from "../../../store/panes";
import { findWorkspace } from "../../../store/workspaces";
import { openSavedLayout } from "../workspace/restore";

export interface Entry extends PaletteEntry {
  run: () => void;
  // Text for terminals: a snippet (with its placeholders) or a vault command (never run at once).
  send?: { body: string; runAtOnce: boolean };
  // A saved snippet, which can be edited and deleted from its row.
  snippet?: Snippet;
}

// The actions on the active workspace, and those opening the palette's dialogs.
export function actions(newSnippet: () => void, quick: (text: string) => void, layouts: () => void): Entry[] {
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

// The palette's entries, loaded when it opens and again after a snippet is deleted.
export function usePaletteEntries(): [Entry[], () => void] {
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
