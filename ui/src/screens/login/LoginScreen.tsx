import { ErrorBox } from "../../components/ui";
import { EntryBackdrop, EntryCard } from "../EntryBackdrop";
import { ProfileList } from "../ProfileList";
import { CreateProfileForm } from "../setup/CreateProfileForm";
import { DeleteProfileDialog } from "./DeleteProfileDialog";
import { ResetDialog } from "./ResetDialog";
import { UnlockForm } from "./UnlockForm";
import { useLogin } from "./useLogin";

export function LoginScreen() {
  const login = useLogin();
  const { selected, deleting, error, busy } = login;

  if (login.creating) {
    return (
      <EntryBackdrop>
        <CreateProfileForm onComplete={() => login.setCreating(false)} onCancel={() => login.setCreating(false)} />
      </EntryBackdrop>
    );
  }

  return (
    <EntryBackdrop>
      {selected ? (
        <UnlockForm
          profile={selected}
          password={login.password}
          error={error}
          busy={busy}
          onPassword={login.typePassword}
          onUnlock={login.unlock}
          onBack={login.backToList}
          onDelete={() => login.setDeleting(selected)}
          onForgot={() => login.setResetting(true)}
        />
      ) : (
        <EntryCard className="max-w-md">
          <div className="mb-6 flex flex-col items-center text-center">
            <img src="/logo.svg" alt="" className="mb-4 h-16 w-16 drop-shadow-lg" draggable={false} />
            <h1 className="text-2xl font-bold tracking-tight text-primary">Welcome Back</h1>
            <p className="mt-1 text-sm text-secondary">Select a profile to continue</p>
          </div>
          <div className="mb-3">
            <ErrorBox message={error} />
          </div>
          <ProfileList
            profiles={login.profiles}
            onChoose={(profile) => void login.choose(profile)}
            onAddProfile={() => login.setCreating(true)}
            disabled={busy}
          />
        </EntryCard>
      )}
      {deleting && (
        <DeleteProfileDialog
          profile={deleting}
          onConfirm={(typed) => login.deleteProfile(deleting, typed)}
          onClose={() => login.setDeleting(null)}
        />
      )}
      {login.resetting && selected && (
        <ResetDialog
          profile={selected}
          onConfirm={() => login.resetProfile(selected)}
          onClose={() => login.setResetting(false)}
        />
      )}
    </EntryBackdrop>
  );
}
