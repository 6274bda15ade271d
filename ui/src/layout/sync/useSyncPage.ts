import { useCallback, useEffect, useReducer } from "react";
import { shell } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { profileSync } from "../../lib/api/sync";
import { initialSyncPageState, syncPageReducer } from "./syncPageState";

// The Sync page's state and actions; the status is read again every 1.5 s while the page is open.
export function useSyncPage() {
  const [state, dispatch] = useReducer(syncPageReducer, initialSyncPageState);
  const fail = useCallback((e: unknown) => dispatch({ type: "failed", error: errorText(e) }), []);
  const refresh = useCallback(
    () => profileSync.status().then((status) => dispatch({ type: "status", status }), fail),
    [fail],
  );
  useEffect(() => {
    void refresh();
    const timer = window.setInterval(() => void refresh(), 1500);
    return () => window.clearInterval(timer);
  }, [refresh]);
  const syncNow = () =>
    profileSync.syncNow().then(
      (outcome) => {
        dispatch({ type: "synced", outcome });
        void refresh();
      },
      (e) => {
        dispatch({ type: "syncFailed", error: errorText(e) });
        void refresh();
      },
    );
  const disable = async () => {
    const ok = await shell.dialog.confirm("Stop syncing this profile? Every record stays on this machine.", {
      title: "Disable sync",
      kind: "warning",
    });
    if (ok) await profileSync.disable().then(refresh, fail);
  };
  const enabled = (key: string) => {
    dispatch({ type: "enabled", key });
    void refresh();
  };
  const keyKept = () => dispatch({ type: "keyKept" });
  return { ...state, syncNow, disable, enabled, keyKept };
}
