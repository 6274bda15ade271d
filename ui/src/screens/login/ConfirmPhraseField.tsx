import { phraseMatches } from "../../lib/profiles";
import { fieldClass, labelClass } from "../../components/ui";

interface Props {
  id: string;
  phrase: string;
  value: string;
  onChange: (value: string) => void;
}

// The phrase a user types before a profile is destroyed.
export function ConfirmPhraseField({ id, phrase, value, onChange }: Props) {
  const mismatch = value !== "" && !phraseMatches(value, phrase);
  return (
    <div>
      <label htmlFor={id} className={labelClass}>
        Type the following to confirm:
      </label>
      <code className="mb-2 block rounded-lg border border-default bg-tertiary px-3 py-2 text-sm break-words whitespace-pre-wrap text-primary select-all">
        {phrase}
      </code>
      <input
        id={id}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder="Type the confirmation text"
        autoComplete="off"
        spellCheck={false}
        className={fieldClass}
      />
      {mismatch && <p className="mt-1.5 text-xs text-red-500">Text does not match. Please type exactly as shown.</p>}
    </div>
  );
}
