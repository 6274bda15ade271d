import { useEffect } from "react";
import { useAppStore } from "../store/appStore";
import { openProfilePreferences, saveProfilePreferences } from "../store/profilePreferences";

// While a profile is open its preferences are read once, then every change is kept in it (so it syncs).
export function useProfilePreferences(): void {
  const isAuthenticated = useAppStore((state) => state.isAuthenticated);

  useEffect(() => {
    if (!isAuthenticated) return;
    let loaded = false;
    const done = () => {
      loaded = true;
    };
    openProfilePreferences().then(done, done);
    return useAppStore.subscribe((state, previous) => {
      if (loaded && (state.preferences !== previous.preferences || state.theme !== previous.theme))
        saveProfilePreferences().catch(() => {});
    });
  }, [isAuthenticated]);
}
