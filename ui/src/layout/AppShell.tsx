import { useState } from "react";
import { AuthPromptDialog } from "../components/AuthPromptDialog";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { HostKeyDialog } from "../components/HostKeyDialog";
import { KeyPassphraseDialog } from "../components/KeyPassphraseDialog";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { useAppStore } from "../store/appStore";
import { openLocalTerminal } from "../store/openers";
import { logout } from "../store/session";
import { ActivityPanel } from "./ActivityPanel";
import { ComingSoon } from "./ComingSoon";
import { ExternalFileQuestion } from "./ExternalFileQuestion";
import { Navbar } from "./Navbar";
import { PreferencesDialog } from "./PreferencesDialog";
import type { SubApp } from "./subApp";

interface AppShellProps {
  apps: SubApp[];
  isLocked: boolean;
  // The logout question, which the frame's shortcut asks too.
  logoutAsked: boolean;
  onAskLogout: () => void;
  onLogoutAnswered: () => void;
}

// The unlocked application: the navigation bar, the sub-app on screen, the activity panel, and the questions
// that belong to no one app (preferences, logout, an externally edited file).
export function AppShell({ apps, isLocked, logoutAsked, onAskLogout, onLogoutAnswered }: AppShellProps) {
  const activeApp = useAppStore((state) => state.activeApp);
  const setLocked = useAppStore((state) => state.setLocked);
  const [activityOpen, setActivityOpen] = useState(false);
  const [preferencesOpen, setPreferencesOpen] = useState(false);
  const Active = apps.find((app) => app.key === activeApp)?.component;

  return (
    <>
      <div className="flex h-full w-full flex-col bg-secondary text-primary">
        {!isLocked && (
          <Navbar
            apps={apps}
            activityOpen={activityOpen}
            onToggleActivity={() => setActivityOpen(!activityOpen)}
            onOpenPreferences={() => setPreferencesOpen(true)}
            onOpenLocalTerminal={() => void openLocalTerminal()}
            onLock={() => setLocked(true)}
            onLogout={onAskLogout}
          />
        )}
        <main className="flex min-h-0 flex-1">
          <ErrorBoundary>{Active ? <Active /> : <ComingSoon name={activeApp} />}</ErrorBoundary>
        </main>
        <ActivityPanel visible={activityOpen} onClose={() => setActivityOpen(false)} />
        <KeyPassphraseDialog />
        <AuthPromptDialog />
        <HostKeyDialog />
      </div>
      {apps.map(({ key, session: Session }) => Session && <Session key={key} />)}
      {preferencesOpen && <PreferencesDialog onClose={() => setPreferencesOpen(false)} />}
      <ExternalFileQuestion />
      {logoutAsked && (
        <ConfirmDialog
          title="Logout"
          message="Are you sure you want to logout? All active connections will be closed."
          confirmText="Logout"
          cancelText="Cancel"
          variant="warning"
          confirmOnEnter
          onConfirm={() => void logout()}
          onCancel={onLogoutAnswered}
        />
      )}
    </>
  );
}
