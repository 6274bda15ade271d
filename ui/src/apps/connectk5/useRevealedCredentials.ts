import { useState } from "react";
import { servers } from "../../lib/api/inventory";
import { errorText } from "../../lib/errors";

export interface StoredCredentials {
  password?: string | null;
  privateKey?: string | null;
}

// A server's stored secrets, shown on demand: asking opens the master password confirmation, confirming
// fetches them, hiding forgets them again.
export function useRevealedCredentials(serverId: string) {
  const [confirming, setConfirming] = useState(false);
  const [credentials, setCredentials] = useState<StoredCredentials | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");

  const reveal = async () => {
    setConfirming(false);
    setLoading(true);
    setError("");
    try {
      setCredentials(await servers.credentials(serverId));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setLoading(false);
    }
  };

  const hide = () => {
    setCredentials(null);
    setError("");
  };

  return {
    confirming,
    credentials,
    loading,
    error,
    ask: () => setConfirming(true),
    cancel: () => setConfirming(false),
    reveal,
    hide,
  };
}
