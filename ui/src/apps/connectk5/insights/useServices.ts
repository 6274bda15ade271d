import { useCallback, useEffect, useRef, useState } from "react";
import { insights } from "../../../lib/api/remote";
import type { Service } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { toast } from "../../../store/appStore";
import { CONFIRMED_ACTIONS, serviceManagerMissing, type ServiceAction } from "./rules";

const RELOAD_AFTER_MS = 1000;

export interface PendingServiceAction {
  action: ServiceAction;
  name: string;
}

// The host's services: loaded when the table is empty, reloaded on demand and a second after an action
// went through. The actions that stop something are asked about first (`confirming`).
export function useServices(sessionId: string, services: Service[], setServices: (list: Service[]) => void) {
  const [busy, setBusy] = useState<string | null>(null);
  const empty = services.length === 0;
  const [loading, setLoading] = useState(empty);
  // Said in the table in place of "No services found": the host runs no service manager to ask.
  const [unavailable, setUnavailable] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<PendingServiceAction | null>(null);
  const reloadTimers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const fetchList = useCallback(
    () =>
      insights
        .services(sessionId)
        // The table stays as it was, but an empty one must not pass for a host without services.
        .then(
          (list) => {
            setUnavailable(null);
            setServices(list);
          },
          (error) => {
            const text = errorText(error);
            const missing = serviceManagerMissing(text);
            if (missing) setUnavailable(missing);
            else toast("error", `Failed to load services: ${text}`);
          },
        )
        .finally(() => setLoading(false)),
    [sessionId, setServices],
  );
  const load = () => {
    setLoading(true);
    void fetchList();
  };

  // An empty table is loaded when shown; one already loaded is kept.
  useEffect(() => {
    if (empty) void fetchList();
  }, [empty, fetchList]);

  useEffect(() => {
    const timers = reloadTimers.current;
    return () => timers.forEach(clearTimeout);
  }, []);

  const run = async ({ action, name }: PendingServiceAction) => {
    setBusy(name);
    try {
      await insights.serviceAction(sessionId, action, name);
      reloadTimers.current.push(setTimeout(() => void load(), RELOAD_AFTER_MS));
    } catch (e) {
      // The list is left as it was; the user learns why.
      toast("error", `Failed to ${action} service: ${errorText(e)}`);
    } finally {
      setBusy((current) => (current === name ? null : current));
    }
  };

  const ask = (action: ServiceAction, name: string) => {
    if (CONFIRMED_ACTIONS.includes(action)) setConfirming({ action, name });
    else void run({ action, name });
  };

  const confirm = () => {
    if (!confirming) return;
    setConfirming(null);
    void run(confirming);
  };

  return { loading, unavailable, busy, confirming, load, ask, confirm, cancel: () => setConfirming(null) };
}
