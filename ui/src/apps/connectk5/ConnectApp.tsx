import { SquareChevronRight } from "lucide-react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { MainLayout } from "../../layout/MainLayout";
import { profiles } from "../../lib/api/profiles";
import { useAppStore } from "../../store/appStore";
import { SubAppPlaceholder } from "../SubAppPlaceholder";

interface ConnectAppProps {
  onLock: () => void;
  isLocked: boolean;
  showLogoutDialog: boolean;
  onShowLogoutDialog: () => void;
  onLogoutDialogClose: () => void;
}

// The unlocked application: the main layout with the connection manager's workspace area, and the dialogs
// the bar opens.
export function ConnectApp({ onLock, isLocked, showLogoutDialog, onShowLogoutDialog, onLogoutDialogClose }: ConnectAppProps) {
  const addToast = useAppStore((state) => state.addToast);

  const logout = async () => {
    try {
      await profiles.logout();
    } catch {
      addToast("error", "Failed to logout");
      return;
    }
    useAppStore.getState().logout();
    useAppStore.getState().addToast("success", "Logged out successfully");
  };

  const notYet = (what: string) => () => addToast("info", `${what} are not available in this build yet`);

  return (
    <>
      <MainLayout
        isLocked={isLocked}
        onLock={onLock}
        onLogout={onShowLogoutDialog}
        onOpenPreferences={notYet("Preferences")}
        onOpenLocalTerminal={notYet("Local terminals")}
      >
        <SubAppPlaceholder
          name="ConnectK5"
          icon={SquareChevronRight}
          text="Your servers, folders and workspaces with terminals, file managers, editors and insights live here."
        />
      </MainLayout>
      {showLogoutDialog && (
        <ConfirmDialog
          title="Logout"
          message="Are you sure you want to logout? All active connections will be closed."
          confirmText="Logout"
          cancelText="Cancel"
          variant="warning"
          confirmOnEnter
          onConfirm={() => void logout()}
          onCancel={onLogoutDialogClose}
        />
      )}
    </>
  );
}
