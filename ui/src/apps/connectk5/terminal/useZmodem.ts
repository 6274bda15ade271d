import { useEffect, useState } from "react";
import { shell } from "../../../lib/bridge";
import { ssh } from "../../../lib/api/remote";
import type { ZmodemEvent } from "../../../lib/contract/events";
import { toast } from "../../../store/appStore";
import { markTransferring } from "./terminalInputs";
import { nextZmodemState, zmodemEndToast, type ZmodemState } from "./zmodemTransfer";

// Asks the person what the transfer's question needs, and hands the answer (null: declined) to the core.
async function answerQuestion(sessionId: string, event: ZmodemEvent) {
  let path: string | null = null;
  try {
    if (event.state === "save") {
      path = await shell.dialog.save({ title: "Save the file sent by sz", defaultPath: event.name });
    } else {
      const picked = await shell.dialog.open({ title: "Choose the file to send to rz" });
      path = Array.isArray(picked) ? (picked[0] ?? null) : picked;
    }
  } finally {
    await ssh.answerZmodem(sessionId, path).catch(() => {});
  }
}

// The ZMODEM transfer running in an SSH terminal, if any: while it runs the terminal's tab takes no
// broadcast input.
export function useZmodem(sessionId: string, tabId: string) {
  const [transfer, setTransfer] = useState<ZmodemState | null>(null);
  useEffect(() => {
    let state: ZmodemState | null = null;
    const unlisten = ssh.onZmodem(sessionId, (event) => {
      state = nextZmodemState(state, event);
      setTransfer(state);
      markTransferring(tabId, state !== null);
      if (event.state === "save" || event.state === "choose") void answerQuestion(sessionId, event);
      const ending = zmodemEndToast(event);
      if (ending) toast(ending.type, ending.message);
    });
    return () => {
      unlisten();
      markTransferring(tabId, false);
    };
  }, [sessionId, tabId]);
  const cancel = () => void ssh.cancelZmodem(sessionId).catch(() => {});
  return { transfer, cancel };
}
