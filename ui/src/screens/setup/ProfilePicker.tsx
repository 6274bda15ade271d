import { useEffect, useState } from "react";
import { ErrorBox } from "../../components/ui";
import { profiles as profileApi } from "../../lib/api/profiles";
import { useFormAction } from "../../hooks/useFormAction";
import { errorText } from "../../lib/errors";
import { fetchProfiles, type ProfileMetadata } from "../../lib/profiles";
import { CenteredText, EntryCard } from "../EntryBackdrop";
import { ProfileList } from "../ProfileList";

interface Props {
  onSelected: () => void;
  onAddProfile: () => void;
}

export function ProfilePicker({ onSelected, onAddProfile }: Props) {
  const [profiles, setProfiles] = useState<ProfileMetadata[] | null>(null);
  const { busy, error, setError, run } = useFormAction();

  useEffect(() => {
    fetchProfiles().then(setProfiles, (failure) => {
      setError(errorText(failure));
      setProfiles([]);
    });
  }, [setError]);

  if (profiles === null) return <CenteredText text="Loading profiles..." />;

  const choose = (profile: ProfileMetadata) =>
    run(async () => {
      await profileApi.load(profile.id);
      onSelected();
    });

  return (
    <EntryCard className="max-w-md">
      <div className="mb-6 text-center">
        <h1 className="text-2xl font-bold tracking-tight text-primary">Welcome Back</h1>
        <p className="mt-1 text-sm text-secondary">Select a profile to continue</p>
      </div>
      <div className="mb-3">
        <ErrorBox message={error} />
      </div>
      <ProfileList profiles={profiles} onChoose={choose} onAddProfile={onAddProfile} disabled={busy} />
    </EntryCard>
  );
}
