import { useState } from "react";
import { profiles } from "../../lib/api/profiles";
import { useFormAction } from "../../hooks/useFormAction";
import { useAppStore } from "../../store/appStore";
import { newProfileProblem } from "./newProfile";

// The new profile's fields and its creation: made, opened and unlocked in one go.
export function useCreateProfile(onComplete: () => void) {
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const { busy, error, run } = useFormAction();
  const setAuthenticated = useAppStore((state) => state.setAuthenticated);

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const problem = newProfileProblem(name, password, confirm);
      if (problem) return problem;
      const profile = await profiles.create(name, password, false);
      // Straight in: asking for the password a third time would tell the user nothing new.
      await profiles.load(profile.id);
      if (!(await profiles.authenticate(password))) return "Authentication failed";
      setAuthenticated(true, profile.displayName);
      onComplete();
    });
  };

  return { name, setName, password, setPassword, confirm, setConfirm, busy, error, submit };
}
