import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "../../../hooks/useLatest";
import { tools } from "../../../lib/api/tools";
import type { PasswordOptions } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { toast } from "../../../store/appStore";
import { DEFAULT_PASSWORD_OPTIONS, hasCharacterType, passwordStrengthPercent, pushHistory } from "./rules";

export const REGENERATE_MS = 500;

export type SetPasswordOption = <K extends keyof PasswordOptions>(key: K, value: PasswordOptions[K]) => void;

// The generator's options and its last passwords: one is made at once, and again each time the length or
// the character types settle after a change.
export function usePasswordGenerator() {
  const [options, setOptions] = useState<PasswordOptions>(DEFAULT_PASSWORD_OPTIONS);
  const [password, setPassword] = useState("");
  const [strength, setStrength] = useState("");
  const [history, setHistory] = useState<string[]>([]);
  const optionsRef = useLatest(options);

  const generate = useCallback(() => {
    const current = optionsRef.current;
    if (!hasCharacterType(current)) {
      toast("error", "Please select at least one character type");
      return;
    }
    tools.generatePassword(current).then(
      (answer) => {
        setPassword(answer.password);
        setStrength(answer.strength);
        setHistory((h) => pushHistory(h, answer.password));
      },
      (error) => toast("error", `Failed to generate password: ${errorText(error)}`),
    );
  }, [optionsRef]);

  useEffect(() => generate(), [generate]);

  // Length and character types regenerate once they settle, after the first password is shown.
  const shownRef = useLatest(password !== "");
  const { length, uppercase, lowercase, numbers, symbols } = options;
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) {
      firstRun.current = false;
      return;
    }
    if (!shownRef.current) return;
    const timer = setTimeout(generate, REGENERATE_MS);
    return () => clearTimeout(timer);
  }, [length, uppercase, lowercase, numbers, symbols, generate, shownRef]);

  const set: SetPasswordOption = (key, value) => setOptions((o) => ({ ...o, [key]: value }));
  return { options, set, password, strength, percent: passwordStrengthPercent(strength), history, generate };
}
