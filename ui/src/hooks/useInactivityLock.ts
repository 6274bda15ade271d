import { useEffect, useState } from "react";
import { InactivityLock } from "../lib/inactivityLock";
import { useAppStore } from "../store/appStore";

const ACTIVITY_EVENTS = ["mousedown", "mousemove", "keydown", "scroll", "wheel", "touchstart"] as const;

// Counts on every screen, the login screen included.
export function useInactivityLock(): void {
  const enabled = useAppStore((state) => state.preferences.autoLockEnabled === true);
  const minutes = useAppStore((state) => Number(state.preferences.autoLockTimeout) || 0);
  const [lock] = useState(() => new InactivityLock(() => useAppStore.getState().setLocked(true)));

  useEffect(() => {
    const onActivity = () => lock.activity();
    for (const name of ACTIVITY_EVENTS) document.addEventListener(name, onActivity, { capture: true, passive: true });
    return () => {
      for (const name of ACTIVITY_EVENTS) document.removeEventListener(name, onActivity, { capture: true });
      lock.stop();
    };
  }, [lock]);

  useEffect(() => {
    lock.configure(enabled, minutes);
  }, [lock, enabled, minutes]);
}
