import { ChevronRight, Plus, User } from "lucide-react";
import { lastUsedText, type ProfileMetadata } from "../lib/profiles";

interface Props {
  profiles: ProfileMetadata[];
  onChoose: (profile: ProfileMetadata) => void;
  onAddProfile: () => void;
  disabled?: boolean;
}

export function ProfileAvatar({ size = "md" }: { size?: "md" | "lg" }) {
  const box = size === "lg" ? "h-16 w-16 rounded-2xl" : "h-10 w-10 rounded-xl";
  return (
    <div className={`flex shrink-0 items-center justify-center bg-accent text-white shadow-glow ${box}`}>
      <User size={size === "lg" ? 30 : 20} />
    </div>
  );
}

export function ProfileList({ profiles, onChoose, onAddProfile, disabled = false }: Props) {
  return (
    <>
      <ul className="scrollbar-thin -mx-1 max-h-[60vh] space-y-2 overflow-y-auto px-1 py-1" aria-label="Profiles">
        {profiles.map((profile, index) => (
          <li key={profile.id}>
            <button
              type="button"
              disabled={disabled}
              onClick={() => onChoose(profile)}
              data-profile-id={profile.id}
              className="group flex w-full items-center gap-3 rounded-xl border border-default bg-primary px-4 py-3 text-left transition hover:border-accent hover:bg-accent-light disabled:opacity-60"
            >
              <ProfileAvatar />
              <span className="min-w-0 flex-1">
                <span className="block overflow-hidden text-sm font-semibold text-ellipsis whitespace-pre text-primary">
                  {profile.displayName}
                </span>
                <span className="block text-xs text-tertiary">{lastUsedText(profile, index)}</span>
              </span>
              <ChevronRight
                size={18}
                className="text-tertiary transition group-hover:translate-x-0.5 group-hover:text-accent"
              />
            </button>
          </li>
        ))}
      </ul>
      <button
        type="button"
        disabled={disabled}
        onClick={onAddProfile}
        className="mt-3 flex w-full items-center justify-center gap-2 rounded-xl border-2 border-dashed border-default px-4 py-3 text-sm font-medium text-secondary transition hover:border-accent hover:text-accent"
      >
        <Plus size={16} /> Add Profile
      </button>
    </>
  );
}
