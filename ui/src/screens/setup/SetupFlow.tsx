import { useEffect, useState } from "react";
import { fetchProfiles } from "../../lib/profiles";
import { CenteredText, EntryBackdrop } from "../EntryBackdrop";
import { CreateProfileForm } from "./CreateProfileForm";
import { JoinSyncForm } from "./JoinSyncForm";
import { ProfilePicker } from "./ProfilePicker";
import { WelcomeTour } from "./WelcomeTour";

type Step = "loading" | "tour" | "create" | "join" | "select";

// First run: the tour, then a new profile (or a choice among existing ones, or one joined to another
// machine's sync); the login screen follows.
export function SetupFlow({ onComplete }: { onComplete: () => void }) {
  const [step, setStep] = useState<Step>("loading");
  const [hasProfiles, setHasProfiles] = useState(false);

  useEffect(() => {
    fetchProfiles().then(
      (profiles) => {
        setHasProfiles(profiles.length > 0);
        setStep(profiles.length > 0 ? "select" : "tour");
      },
      () => setStep("tour"),
    );
  }, []);

  if (step === "loading") return <CenteredText text="Loading..." />;
  return (
    <EntryBackdrop>
      {step === "tour" && <WelcomeTour onComplete={() => setStep(hasProfiles ? "select" : "create")} />}
      {step === "create" && (
        <div className="flex flex-col items-center gap-3">
          <CreateProfileForm onComplete={onComplete} />
          <button type="button" onClick={() => setStep("join")} className="text-sm text-accent hover:underline">
            Already use K5-WorkSpace on another machine? Join its sync
          </button>
        </div>
      )}
      {step === "join" && <JoinSyncForm onComplete={onComplete} onBack={() => setStep("create")} />}
      {step === "select" && <ProfilePicker onSelected={onComplete} onAddProfile={() => setStep("create")} />}
    </EntryBackdrop>
  );
}
