import { useCallback, useEffect, useState } from "react";
import { useVaultChanges } from "./changes";

// A project's list as its screen shows it: null until it loads (again when the screen turns to another list,
// named by `listKey`), reloaded when a change to the project is saved elsewhere. A load that fails keeps
// what is shown; `fetch` answers null then, and must keep its identity while the list stays the same.
export function useProjectList<T>(listKey: string, projectId: string, fetch: () => Promise<T[] | null>) {
  const [items, setItems] = useState<T[] | null>(null);
  const [shownList, setShownList] = useState(listKey);
  if (shownList !== listKey) {
    setShownList(listKey);
    setItems(null);
  }

  const load = useCallback(() => fetch().then((loaded) => setItems((current) => loaded ?? current ?? [])), [fetch]);

  useEffect(() => {
    void load();
  }, [load]);
  useVaultChanges(projectId, load);

  return items;
}
