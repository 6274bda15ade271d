import { useCallback, useEffect, useRef, useState } from "react";
import { ArrowLeft, Trash2 } from "lucide-react";
import { PasswordField } from "../../components/PasswordField";
import { ErrorBox, KeyHint, primaryButton } from "../../components/ui";
import { profiles as profileApi } from "../../lib/api/profiles";
import { useFormAction } from "../../hooks/useFormAction";
import { fetchProfiles, type ProfileMetadata } from "../../lib/profiles";
import { useAppStore } from "../../store/appStore";
import { EntryBackdrop, EntryCard } from "../EntryBackdrop";
import { ProfileAvatar, ProfileList } from "../ProfileList";
import { CreateProfileForm } from "../setup/CreateProfileForm";
import { DeleteProfileDialog } from "./DeleteProfileDialog";
import { ResetDialog } from "./ResetDialog";

export function LoginScreen() {
  const setAuthenticated = useAppStore((state) => state.setAuthenticated);
  const [profiles, setProfiles] = useState<ProfileMetadata[]>([]);
  const [selected, setSelected] = useState<ProfileMetadata | null>(null);
  const [password, setPassword] = useState("");
  const { busy, error, setError, run } = useFormAction();
  const [creating, setCreating] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [deleting, setDeleting] = useState<ProfileMetadata | null>(null);
  const passwordField = useRef<HTMLInputElement>(null);

  // A failed fetch keeps the list as it was.
  const refresh = useCallback(
    () =>
      fetchProfiles().then(
        (list) => {
          setProfiles(list);
          return list;
        },
        () => null,
      ),
    [],
  );

  useEffect(() => {
    void refresh();
  }, [refresh]);

  useEffect(() => {
    if (selected) passwordField.current?.focus();
  }, [selected]);

  const choose = (profile: ProfileMetadata) =>
    run(async () => {
      await profileApi.load(profile.id);
      setSelected(profile);
    });

  const backToList = () => {
    setSelected(null);
    setPassword("");
    setError("");
  };

  const unlock = async (event: React.FormEvent) => {
    event.preventDefault();
    if (!selected || busy) return;
    if (!password) return setError("Please enter your password");
    const unlocked = await run(
      async () =>
        (await profileApi.authenticate(password)) ? setAuthenticated(true, selected.displayName) : "Incorrect password",
      "Authentication failed",
    );
    if (!unlocked) setPassword("");
  };

  const deleteProfile = async (profile: ProfileMetadata, typedPassword: string) => {
    await profileApi.load(profile.id);
    if (!(await profileApi.authenticate(typedPassword))) return "Incorrect password";
    await profileApi.remove(profile.id);
    setDeleting(null);
    if (selected?.id === profile.id) backToList();
    await refresh();
  };

  // The forgotten password's profile goes with everything in it, and a new one is set up.
  const resetProfile = async (profile: ProfileMetadata) => {
    await profileApi.resetLegacyDatabase();
    await profileApi.remove(profile.id);
    setResetting(false);
    backToList();
    await refresh();
    setCreating(true);
  };

  if (creating) {
    return (
      <EntryBackdrop>
        <CreateProfileForm onComplete={() => setCreating(false)} onCancel={() => setCreating(false)} />
      </EntryBackdrop>
    );
  }

  return (
    <EntryBackdrop>
      {selected ? (
        <EntryCard className="max-w-md">
          <form onSubmit={unlock} aria-label="Unlock profile">
            <div className="mb-6 flex items-center justify-between">
              <button
                type="button"
                onClick={backToList}
                aria-label="Back to profiles"
                title="Back to profiles"
                className="rounded-lg p-1.5 text-tertiary transition hover:bg-hover hover:text-primary"
              >
                <ArrowLeft size={18} />
              </button>
              <button
                type="button"
                onClick={() => setDeleting(selected)}
                className="flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs font-medium text-red-500 transition hover:bg-red-500/10"
              >
                <Trash2 size={14} /> Delete this profile
              </button>
            </div>
            <div className="mb-6 flex flex-col items-center text-center">
              <ProfileAvatar size="lg" />
              <h1 className="mt-4 max-w-full overflow-hidden text-2xl font-bold tracking-tight text-ellipsis whitespace-pre text-primary">
                {selected.displayName}
              </h1>
              <p className="mt-1 text-sm text-secondary">Enter your master password to unlock</p>
            </div>
            <div className="space-y-4">
              <PasswordField
                id="login-password"
                label="Master Password"
                ref={passwordField}
                placeholder="••••••••"
                value={password}
                onChange={(value) => {
                  setPassword(value);
                  setError("");
                }}
              />
              <ErrorBox message={error} />
              <button type="submit" disabled={busy || !password} className={`${primaryButton} w-full`}>
                {busy ? "Unlocking..." : "Unlock Profile"}
              </button>
              <div className="flex flex-col items-center gap-3 pt-1">
                <button
                  type="button"
                  onClick={() => setResetting(true)}
                  className="text-xs text-tertiary hover:text-accent"
                >
                  Forgot your password?
                </button>
                <KeyHint action="to unlock" />
              </div>
            </div>
          </form>
        </EntryCard>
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
            profiles={profiles}
            onChoose={(profile) => void choose(profile)}
            onAddProfile={() => setCreating(true)}
            disabled={busy}
          />
        </EntryCard>
      )}
      {deleting && (
        <DeleteProfileDialog
          profile={deleting}
          onConfirm={(typed) => deleteProfile(deleting, typed)}
          onClose={() => setDeleting(null)}
        />
      )}
      {resetting && selected && (
        <ResetDialog profile={selected} onConfirm={() => resetProfile(selected)} onClose={() => setResetting(false)} />
      )}
    </EntryBackdrop>
  );
}
