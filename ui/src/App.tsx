import { useEffect, useState } from "react";
import { SUB_APPS } from "./apps/subApps";
import { ErrorBoundary } from "./components/ErrorBoundary";
import { ToastArea } from "./components/Toasts";
import { useAppearance } from "./hooks/useAppearance";
import { useProfilePreferences } from "./hooks/useProfilePreferences";
import { useGlobalShortcuts } from "./hooks/useGlobalShortcuts";
import { useInactivityLock } from "./hooks/useInactivityLock";
import { profiles } from "./lib/api/profiles";
import { waitForBridge } from "./lib/bridge";
import { listenForTransfers } from "./store/transferEvents";
import { listenForDrops } from "./store/desktopDrops";
import { listenForQueue } from "./store/transferQueue";
import { listenForSyncedChanges } from "./store/syncedChanges";
import { AppShell } from "./layout/AppShell";
import { CloseGuard } from "./layout/CloseGuard";
import { LockScreen } from "./screens/LockScreen";
import { LoginScreen } from "./screens/login/LoginScreen";
import { SetupFlow } from "./screens/setup/SetupFlow";
import { useAppStore } from "./store/appStore";

type Phase = "loading" | "no-bridge" | "ready";

let booted = false;

// Once per page load: preferences, the bridge, the core's events, and whether this is the first run.
async function boot(): Promise<{ phase: Phase; firstRun: boolean }> {
  useAppStore.getState().loadPreferences();
  if (!(await waitForBridge())) return { phase: "no-bridge", firstRun: false };
  listenForTransfers();
  listenForQueue();
  listenForDrops();
  listenForSyncedChanges();
  let firstRun = true;
  try {
    firstRun = (await profiles.isSetupNeeded()) !== false;
  } catch {
    // an error counts as a first run
  }
  // End-to-end tests wait for this marker before they touch the page.
  document.documentElement.dataset.k5Ready = "1";
  performance.mark("k5-ready");
  return { phase: "ready", firstRun };
}

function Notice({ children }: { children: React.ReactNode }) {
  return (
    <div
      data-drag-region
      className="flex h-full w-full flex-col items-center justify-center gap-2 bg-secondary p-8 text-center text-sm"
    >
      {children}
    </div>
  );
}

export default function App() {
  const [phase, setPhase] = useState<Phase>("loading");
  const [firstRun, setFirstRun] = useState(false);
  const [logoutDialog, setLogoutDialog] = useState(false);
  const isAuthenticated = useAppStore((state) => state.isAuthenticated);
  const isLocked = useAppStore((state) => state.isLocked);
  const setLocked = useAppStore((state) => state.setLocked);

  useAppearance();
  useProfilePreferences();
  useInactivityLock();
  useGlobalShortcuts(() => setLogoutDialog(true));

  useEffect(() => {
    if (booted) return;
    booted = true;
    void boot().then((result) => {
      setFirstRun(result.firstRun);
      setPhase(result.phase);
    });
  }, []);

  if (phase === "loading") return <Notice>Loading...</Notice>;
  if (phase === "no-bridge") {
    return (
      <Notice>
        <p className="font-medium text-red-500">K5-WorkSpace is not running inside its desktop shell.</p>
        <p className="text-tertiary">
          Start the desktop build with <code className="rounded bg-tertiary px-1.5 py-0.5">make run</code>
        </p>
      </Notice>
    );
  }

  let screen: React.ReactNode;
  if (firstRun) {
    screen = <SetupFlow onComplete={() => setFirstRun(false)} />;
  } else if (isAuthenticated) {
    screen = (
      // Locked, nothing of the profile shows: the work stays mounted but is not drawn.
      <div className={`h-full w-full ${isLocked ? "invisible" : ""}`} inert={isLocked}>
        <AppShell
          apps={SUB_APPS}
          isLocked={isLocked}
          logoutAsked={logoutDialog}
          onAskLogout={() => setLogoutDialog(true)}
          onLogoutAnswered={() => setLogoutDialog(false)}
        />
      </div>
    );
  } else {
    screen = <LoginScreen />;
  }

  return (
    <>
      <ErrorBoundary>{screen}</ErrorBoundary>
      <div className={isAuthenticated && isLocked ? "invisible" : undefined}>
        <ToastArea />
      </div>
      {isAuthenticated && !firstRun && isLocked && <LockScreen onUnlock={() => setLocked(false)} />}
      {/* Above the lock screen: closing is asked about even while locked. */}
      {isAuthenticated && !firstRun && (
        <div className="relative z-[95]">
          <CloseGuard />
        </div>
      )}
    </>
  );
}
