import { create } from "zustand";
import { parseExpandedFolders } from "../lib/serverTree";
import { readKey, STORAGE_KEYS, writeKey } from "../lib/storage";

// The server tree's open folders; they survive restarts.
interface ExpandedFolders {
  expanded: Set<string>;
  toggle: (id: string) => void;
  setExpanded: (id: string, open: boolean) => void;
}

export const useExpandedFolders = create<ExpandedFolders>()((set, get) => {
  const store = (expanded: Set<string>) => {
    writeKey(STORAGE_KEYS.expandedFolders, JSON.stringify([...expanded]));
    set({ expanded });
  };
  return {
    expanded: parseExpandedFolders(readKey(STORAGE_KEYS.expandedFolders)),
    toggle: (id) => get().setExpanded(id, !get().expanded.has(id)),
    setExpanded: (id, open) => {
      const expanded = new Set(get().expanded);
      if (open) expanded.add(id);
      else expanded.delete(id);
      store(expanded);
    },
  };
});
