import { useState } from "react";
import { errorText } from "../../../lib/errors";
import { parseQuickConnect } from "../../../lib/quickConnect";
import { quickConnect } from "../../../store/quickConnect";
import type { X11Forwarding } from "../../../store/types";

// The quick connect form: what the typed text names, the user and password it leaves to ask, and the
// connect. A failed connect keeps the form open with the core's reason.
export function useQuickConnect(initial: string, onClose: () => void) {
  const [text, setText] = useState(initial);
  const [user, setUser] = useState("");
  const [password, setPassword] = useState("");
  // The user's X11 choice; until made, what the command line says (-X, -Y).
  const [x11, setX11] = useState<X11Forwarding | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const parsed = text.trim() ? parseQuickConnect(text) : null;
  const target = parsed?.ok ? parsed.target : null;
  const username = target?.username ?? user.trim();
  const x11Forwarding = x11 ?? target?.x11Forwarding ?? "off";

  const connect = async () => {
    if (!target || !username) return;
    setBusy(true);
    setError(null);
    try {
      await quickConnect({ ...target, x11Forwarding }, username, password);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };

  return {
    text,
    setText,
    user,
    setUser,
    password,
    setPassword,
    x11Forwarding,
    setX11,
    parsed,
    target,
    ready: Boolean(target && username),
    busy,
    error,
    connect,
  };
}
