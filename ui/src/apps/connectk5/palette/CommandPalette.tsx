import { useEffect, useState } from "react";
import { shell } from "../../../lib/bridge";
import type { Snippet } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import { openAddress } from "../../../store/quickConnect";
import { LayoutsDialog } from "../workspace/LayoutsDialog";
import { Palette } from "./Palette";
import { QuickConnectDialog } from "./QuickConnectDialog";
import { SnippetDialog } from "./SnippetDialog";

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
