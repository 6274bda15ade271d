import { useEffect, useState } from "react";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { listen, shell } from "../lib/bridge";
import { liveWork, liveWorkText } from "../store/closeGuard";
import { useAppStore } from "../store/appStore";

// Every way of closing the window comes here: the window manager's close (through the host) and the page's
// own close buttons.
const requests = new Set<() => void>();
export function requestWindowClose(): void {
  if (requests.size === 0) void shell.window.close().catch(() => {});
  for (const request of requests) request();
}

// While a profile is open, closing the window with live work asks first; with none it closes at once.
export function CloseGuard() {
  const [question, setQuestion] = useState<string | null>(null);

  useEffect(() => {
    const ask = () => {
      const { workspaces, transfers, vaultWorkspaces } = useAppStore.getState();
      const text = liveWorkText(liveWork(workspaces, transfers, vaultWorkspaces));
      if (!text) void shell.window.close().catch(() => {});
      else setQuestion(text);
    };
    requests.add(ask);
    const unlisten = listen("window-close-requested", ask);
    void shell.window.guardClose(true).catch(() => {});
    return () => {
      requests.delete(ask);
      unlisten();
      void shell.window.guardClose(false).catch(() => {});
    };
  }, []);

  if (!question) return null;
  return (
    <ConfirmDialog
      title="Close K5-WorkSpace?"
      message={`${question} will be closed. Close anyway?`}
      confirmText="Close Anyway"
      variant="danger"
      onConfirm={() => void shell.window.close().catch(() => {})}
      onCancel={() => setQuestion(null)}
    />
  );
}
