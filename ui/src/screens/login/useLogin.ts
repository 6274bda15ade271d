import { useCallback, useEffect, useState } from "react";
import { profiles as profileApi } from "../../lib/api/profiles";
import { useFormAction } from "../../hooks/useFormAction";
import { fetchProfiles, type ProfileMetadata } from "../../lib/profiles";
import { useAppStore } from "../../store/appStore";

// The profiles on this machine, read at once; a failed read keeps the list as it was.
function useProfileList(): [ProfileMetadata[], () => Promise<unknown>] {
  const [profiles, setProfiles] = useState<ProfileMetadata[]>([]);
  const refresh = useCallback(() => fetchProfiles().then(setProfiles, () => null), []);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  return [profiles, refresh];
}

// The login screen's state: the profiles, the one chosen and its password, and which dialog is open.
export function useLogin() {
  const setAuthenticated = useAppStore((state) => state.setAuthenticated);
  const [profiles, refresh] = useProfileList();
  const [selected, setSelected] = useState<ProfileMetadata | null>(null);
  const [password, setPassword] = useState("");
  const form = useFormAction();
  const { busy, setError, run } = form;
  const [creating, setCreating] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [deleting, setDeleting] = useState<ProfileMetadata | null>(null);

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

  const typePassword = (value: string) => {
    setPassword(value);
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

  return {
    profiles,
    selected,
    password,
    busy,
    error: form.error,
    creating,
    setCreating,
    resetting,
    setResetting,
    deleting,
    setDeleting,
    choose,
    backToList,
    typePassword,
    unlock,
    deleteProfile,
    resetProfile,
  };
}
