import { Eye, EyeOff } from "lucide-react";
import { useState } from "react";
import { Field } from "../../../components/Field";
import { fieldClass, labelClass, secondaryButton } from "../../../components/ui";
import { passphraseStrength } from "./rules";
import { useStatusColor } from "./useStatusColor";

// The key's passphrase, shown or hidden; once one is typed, its strength and the field confirming it.
export function PassphraseFields({
  passphrase,
  confirm,
  mismatch,
  onPassphrase,
  onConfirm,
}: {
  passphrase: string;
  confirm: string;
  mismatch: boolean;
  onPassphrase: (value: string) => void;
  onConfirm: (value: string) => void;
}) {
  const color = useStatusColor();
  const [show, setShow] = useState(false);
  const strength = passphraseStrength(passphrase);
  return (
    <>
      <div>
        <label htmlFor="keygen-passphrase" className={labelClass}>
          Passphrase (optional):
        </label>
        <div className="flex gap-2">
          <input
            id="keygen-passphrase"
            type={show ? "text" : "password"}
            className={fieldClass}
            value={passphrase}
            placeholder="Enter passphrase"
            autoComplete="new-password"
            onChange={(e) => onPassphrase(e.target.value)}
          />
          <button
            type="button"
            className={`${secondaryButton} px-3`}
            aria-label={show ? "Hide passphrase" : "Show passphrase"}
            onClick={() => setShow(!show)}
          >
            {show ? <EyeOff size={16} /> : <Eye size={16} />}
          </button>
        </div>
      </div>
      {passphrase !== "" && (
        <>
          <div className="flex items-center gap-3 text-sm">
            <span>Strength:</span>
            <span data-passphrase-strength style={{ color: color(strength.color) }}>
              {strength.label}
            </span>
            <div className="h-1.5 flex-1 rounded bg-tertiary">
              <div
                className="h-full rounded"
                style={{ width: `${strength.percent}%`, background: color(strength.color) }}
              />
            </div>
          </div>
          <Field
            id="keygen-confirm"
            label="Confirm Passphrase:"
            type={show ? "text" : "password"}
            value={confirm}
            placeholder="Confirm passphrase"
            autoComplete="new-password"
            style={mismatch ? { borderColor: color("error") } : undefined}
            onChange={(e) => onConfirm(e.target.value)}
          >
            {mismatch && (
              <p className="mt-1 text-xs" style={{ color: color("error") }}>
                Passphrases do not match
              </p>
            )}
          </Field>
        </>
      )}
    </>
  );
}
