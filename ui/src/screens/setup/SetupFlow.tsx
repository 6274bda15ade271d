import { useEffect, useState } from "react";
import { fetchProfiles } from "../../lib/profiles";
import { CenteredText, EntryBackdrop } from "../EntryBackdrop";
import { CreateProfileForm } from "./CreateProfileForm";
import { ProfilePicker } from "./ProfilePicker";
import { WelcomeTour } from "./WelcomeTour";

type Step = "loading" | "tour" | "create" | "select";

// First run: the tour, then a new profile (or a choice among existing ones); the login screen follows.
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
      {step === "create" && <CreateProfileForm onComplete={onComplete} />}
      {step === "select" && <ProfilePicker onSelected={onComplete} onAddProfile={() => setStep("create")} />}
    </EntryBackdrop>
  );
}
