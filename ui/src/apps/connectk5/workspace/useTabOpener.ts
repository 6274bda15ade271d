import { useState } from "react";
import { openTab, type OpenerKind } from "../../../store/openers";

export type TabOpener = ReturnType<typeof useTabOpener>;

// Opens one tab at a time: `busy` is the kind being opened, and a press meanwhile does nothing.
export function useTabOpener() {
  const [busy, setBusy] = useState<OpenerKind | null>(null);
  const run = (workspaceId: string, kind: OpenerKind) => async () => {
    if (busy) return;
    setBusy(kind);
    try {
      await openTab(workspaceId, kind);
    } finally {
      setBusy(null);
    }
  };
  return { busy, run };
}
