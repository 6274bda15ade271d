import { Check, Copy, Eye, EyeOff, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { fieldClass, labelClass, secondaryButton } from "../../../components/ui";
import { Field } from "../../../components/Field";
import { useLatest } from "../../../hooks/useLatest";
import { tools } from "../../../lib/api/tools";
import { shell } from "../../../lib/bridge";
import type { PasswordOptions } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { toast } from "../../../store/appStore";
import {
  DEFAULT_PASSWORD_OPTIONS,
  hasCharacterType,
  passwordStrengthColor,
  passwordStrengthPercent,
  pushHistory,
  strengthLabel,
  wholeNumber,
} from "./rules";
import { useStatusColor } from "./useStatusColor";

type Flag = "uppercase" | "lowercase" | "numbers" | "symbols" | "easyToRead" | "easyToSay" | "allCharacters";
type MinField = "minUppercase" | "minLowercase" | "minNumbers" | "minSymbols";

const CHARACTER_TYPES: [Flag, string][] = [
  ["uppercase", "Uppercase Letters (A-Z)"],
  ["lowercase", "Lowercase Letters (a-z)"],
  ["numbers", "Numbers (0-9)"],
  ["symbols", "Symbols (!@#$%^&*)"],
];
const ADVANCED: [Flag, string][] = [
  ["easyToRead", "Easy to Read (avoid ambiguous characters)"],
  ["easyToSay", "Easy to Say (avoid hard to pronounce)"],
  ["allCharacters", "All Characters (include all symbols)"],
];
const MINIMUMS: [MinField, string][] = [
  ["minUppercase", "Min Uppercase:"],
  ["minLowercase", "Min Lowercase:"],
  ["minNumbers", "Min Numbers:"],
  ["minSymbols", "Min Symbols:"],
];
const REGENERATE_MS = 500;

export function PasswordGeneratorTab() {
  const color = useStatusColor();
  const [options, setOptions] = useState<PasswordOptions>(DEFAULT_PASSWORD_OPTIONS);
  const [password, setPassword] = useState("");
  const [strength, setStrength] = useState("");
  const [percent, setPercent] = useState(0);
  const [show, setShow] = useState(true);
  const [copied, setCopied] = useState(false);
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
        setPercent(passwordStrengthPercent(answer.strength));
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

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async (text: string, mark: boolean) => {
    try {
      await shell.clipboard.writeText(text);
      if (mark) setCopied(true);
    } catch {
      // Nothing to show: the password is still on screen.
    }
  };

  const set = <K extends keyof PasswordOptions>(key: K, value: PasswordOptions[K]) =>
    setOptions((o) => ({ ...o, [key]: value }));
  const checkbox = ([key, label]: [Flag, string]) => (
    <label key={key} className="flex items-center gap-2 text-sm">
      <input type="checkbox" data-option={key} checked={options[key]} onChange={(e) => set(key, e.target.checked)} />{" "}
      {label}
    </label>
  );
  const barColor = color(passwordStrengthColor(percent));

  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4">
      <section className="rounded-lg border border-default bg-primary p-4">
        <h3 className="mb-3 font-semibold">Generated Password</h3>
        <div className="flex gap-2">
          <input
            id="generated-password"
            readOnly
            type={show ? "text" : "password"}
            className={`${fieldClass} font-mono`}
            value={password}
          />
          <button type="button" className={secondaryButton} onClick={() => setShow(!show)}>
            {show ? <EyeOff size={14} /> : <Eye size={14} />} {show ? "Hide" : "Show"}
          </button>
          <button type="button" className={secondaryButton} onClick={() => void copy(password, true)}>
            {copied ? <Check size={14} style={{ color: color("success") }} /> : <Copy size={14} />} Copy
          </button>
          <button type="button" className={secondaryButton} onClick={() => generate()}>
            <RefreshCw size={14} /> Regenerate
          </button>
        </div>
        <div className="mt-3 flex items-center gap-3 text-sm">
          <span>Password Strength:</span>
          <span data-password-strength style={{ color: barColor }}>
            {strengthLabel(strength)}
          </span>
          <div className="h-1.5 flex-1 rounded bg-tertiary">
            <div className="h-full rounded" style={{ width: `${percent}%`, background: barColor }} />
          </div>
        </div>
      </section>

      <section className="flex flex-col gap-3 rounded-lg border border-default bg-primary p-4">
        <h3 className="font-semibold">Options</h3>
        <div>
          <label htmlFor="password-length" className={labelClass}>
            Length: <span data-length>{options.length}</span>
          </label>
          <div className="flex items-center gap-2 text-xs text-tertiary">
            <span>8</span>
            <input
              id="password-length"
              type="range"
              min={8}
              max={64}
              value={options.length}
              className="flex-1"
              onChange={(e) => set("length", Number(e.target.value))}
            />
            <span>64</span>
          </div>
        </div>
        <div>
          <div className={labelClass}>Character Types:</div>
          <div className="grid grid-cols-2 gap-1">{CHARACTER_TYPES.map(checkbox)}</div>
        </div>
        <div>
          <div className={labelClass}>Advanced Options:</div>
          <div className="flex flex-col gap-1">{ADVANCED.map(checkbox)}</div>
        </div>
        <Field
          id="password-exclude"
          label="Exclude Characters:"
          value={options.excludeChars}
          placeholder="e.g., 0OIl1"
          onChange={(e) => set("excludeChars", e.target.value)}
        />
        <div>
          <div className={labelClass}>Minimum Requirements:</div>
          <div className="grid grid-cols-2 gap-3">
            {MINIMUMS.map(([key, label]) => (
              <div key={key}>
                <label htmlFor={`password-${key}`} className="mb-1 block text-xs text-secondary">
                  {label}
                </label>
                <input
                  id={`password-${key}`}
                  type="number"
                  min={0}
                  className={fieldClass}
                  value={options[key]}
                  onChange={(e) => set(key, wholeNumber(e.target.value))}
                />
              </div>
            ))}
          </div>
        </div>
      </section>

      {history.length > 0 && (
        <section className="rounded-lg border border-default bg-primary p-4">
          <h3 className="mb-2 font-semibold">Password History (Last 5)</h3>
          <ul className="flex flex-col gap-1" aria-label="Password history">
            {history.map((p, i) => (
              <li
                key={`${i}-${p}`}
                className="flex items-center gap-2 rounded px-2 py-1 font-mono text-sm"
                style={i === 0 ? { background: "var(--color-accent-light)" } : undefined}
              >
                <span className="min-w-0 flex-1 truncate">{p}</span>
                <button
                  type="button"
                  className={`${secondaryButton} px-2 py-1 text-xs`}
                  onClick={() => void copy(p, false)}
                >
                  Copy
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
