import { savedLayouts } from "../lib/api/vault";
import { errorText } from "../lib/errors";
import { contentOf, templateOf, type LayoutTemplate } from "../lib/savedLayouts";
import { log, useAppStore } from "./appStore";
import { layoutOf } from "./panes";
import { findWorkspace } from "./workspaces";

// Saving, renaming and deleting named pane layouts; opening one is the workspace restore's job.

export function templateOfWorkspace(workspaceId: string): LayoutTemplate | null {
  const ws = findWorkspace(workspaceId);
  if (!ws) return null;
  const tab = (id: string | null) => ws.tabs.find((t) => t.id === id);
  return templateOf(layoutOf(ws).layout, (id) => contentOf(tab(id), ws));
}

async function attempt(what: string, done: string, run: () => Promise<unknown>): Promise<boolean> {
  const store = useAppStore.getState();
  try {
    await run();
    store.addToast("success", done);
    log("success", done);
    return true;
  } catch (error) {
    store.addToast("error", `Failed to ${what}: ${errorText(error)}`);
    return false;
  }
}

export const savedLayoutStore = {
  save(workspaceId: string, name: string): Promise<boolean> {
    const template = templateOfWorkspace(workspaceId);
    if (!template) return Promise.resolve(false);
    return attempt("save layout", `Layout "${name}" saved`, () =>
      savedLayouts.create({ name, layout: JSON.stringify(template) }),
    );
  },

  rename(id: string, layout: string, name: string): Promise<boolean> {
    return attempt("rename layout", `Layout renamed to "${name}"`, () => savedLayouts.update(id, { name, layout }));
  },

  remove(id: string, name: string): Promise<boolean> {
    return attempt("delete layout", `Layout "${name}" deleted`, () => savedLayouts.remove(id));
  },
};
