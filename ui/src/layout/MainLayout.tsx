import { useState, type ReactNode } from "react";
import { ArksealApp } from "../apps/arkseal/ArksealApp";
import { SUB_APPS } from "../apps/subApps";
import { VaultApp } from "../apps/vaultk5/VaultApp";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { useAppStore } from "../store/appStore";
import { ActivityPanel } from "./ActivityPanel";
import { ComingSoon } from "./ComingSoon";
import { Navbar } from "./Navbar";

export interface MainLayoutProps {
  // The connection manager's sidebar and workspace area.
  children: ReactNode;
  isLocked: boolean;
  onOpenPreferences: () => void;
  onOpenLocalTerminal: () => void;
  onLock: () => void;
  onLogout: () => void;
}

function ActiveApp({ connect }: { connect: ReactNode }) {
  const activeApp = useAppStore((state) => state.activeApp);
  switch (activeApp) {
    case "connectk5":
      return <>{connect}</>;
    case "vaultk5":
      return <VaultApp />;
    case "arkseal":
      return <ArksealApp />;
    default: {
      const known = SUB_APPS.find((app) => app.key === activeApp);
      return <ComingSoon name={known?.name ?? activeApp} icon={known?.icon} />;
    }
  }
}

export function MainLayout({ children, isLocked, onOpenPreferences, onOpenLocalTerminal, onLock, onLogout }: MainLayoutProps) {
  const [activityOpen, setActivityOpen] = useState(false);
  return (
    <div className="flex h-full w-full flex-col bg-secondary text-primary">
      {!isLocked && (
        <Navbar
          activityOpen={activityOpen}
          onToggleActivity={() => setActivityOpen(!activityOpen)}
          onOpenPreferences={onOpenPreferences}
          onOpenLocalTerminal={onOpenLocalTerminal}
          onLock={onLock}
          onLogout={onLogout}
        />
      )}
      <main className="flex min-h-0 flex-1">
        <ErrorBoundary>
          <ActiveApp connect={children} />
        </ErrorBoundary>
      </main>
      <ActivityPanel visible={activityOpen} onClose={() => setActivityOpen(false)} />
    </div>
  );
}
