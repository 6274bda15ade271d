import { useState } from "react";
import { secondaryButton } from "../../../components/ui";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import { saveQuickHost } from "../../../store/quickConnect";

// A quick-connect workspace's host, saved as a server on request.
export function SaveQuickHostButton({ workspaceId }: { workspaceId: string }) {
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      await saveQuickHost(workspaceId);
    } catch (error) {
      useAppStore.getState().addToast("error", `Failed to save server: ${errorText(error)}`);
      setBusy(false);
    }
  };
  return (
    <button type="button" disabled={busy} onClick={() => void save()} className={`${secondaryButton} ml-2 h-7 text-xs`}>
      Save to inventory
    </button>
  );
}
