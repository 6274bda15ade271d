import { Field } from "../../../components/Field";
import { fieldClass, labelClass } from "../../../components/ui";
import type { PasswordOptions } from "../../../lib/contract/records";
import { wholeNumber } from "./rules";
import type { SetPasswordOption } from "./usePasswordGenerator";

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

// What the generator makes: length, character types, characters left out and the least of each type.
export function PasswordOptionsForm({ options, set }: { options: PasswordOptions; set: SetPasswordOption }) {
  const checkbox = ([key, label]: [Flag, string]) => (
    <label key={key} className="flex items-center gap-2 text-sm">
      <input type="checkbox" data-option={key} checked={options[key]} onChange={(e) => set(key, e.target.checked)} />{" "}
      {label}
    </label>
  );
  return (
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
  );
}
