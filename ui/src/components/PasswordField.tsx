import { useState, type InputHTMLAttributes, type ReactNode, type Ref } from "react";
import { Eye, EyeOff } from "lucide-react";
import { passwordStrength } from "../lib/passwordStrength";
import { fieldClass, labelClass } from "./ui";

const COLOURS = ["bg-red-500", "bg-yellow-500", "bg-blue-500", "bg-green-500"];
const TEXT = [
  "text-red-500",
  "text-yellow-600 dark:text-yellow-400",
  "text-blue-500",
  "text-green-600 dark:text-green-400",
];

// Only informs; the form decides what it accepts.
function StrengthMeter({ password }: { password: string }) {
  if (!password) return null;
  const { level, label } = passwordStrength(password);
  return (
    <div className="mt-2" data-strength-level={level}>
      <div className="flex gap-1.5">
        {[1, 2, 3, 4].map((bar) => (
          <div
            key={bar}
            className={`h-1 flex-1 rounded-full transition-colors ${bar <= level ? COLOURS[level - 1] : "bg-tertiary"}`}
          />
        ))}
      </div>
      <p className="mt-1.5 text-xs text-tertiary">
        Password strength: <span className={`font-semibold ${TEXT[level - 1]}`}>{label}</span>
      </p>
    </div>
  );
}

interface PasswordFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> {
  id: string;
  label: ReactNode;
  ref?: Ref<HTMLInputElement>;
  value: string;
  onChange: (value: string) => void;
  // A new password: its strength is shown under it.
  strength?: boolean;
  // A button that shows the typed text.
  revealable?: boolean;
}

// A labelled password input: never spell-checked or completed by the engine.
export function PasswordField({
  id,
  label,
  ref,
  value,
  onChange,
  strength,
  revealable,
  className = "",
  ...input
}: PasswordFieldProps) {
  const [visible, setVisible] = useState(false);
  return (
    <div>
      <label htmlFor={id} className={labelClass}>
        {label}
      </label>
      <div className="relative">
        <input
          id={id}
          ref={ref}
          type={visible ? "text" : "password"}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          {...input}
          value={value}
          onChange={(event) => onChange(event.target.value)}
          className={`${fieldClass} ${revealable ? "pr-10" : ""} ${className}`}
        />
        {revealable && (
          <button
            type="button"
            tabIndex={-1}
            aria-label={visible ? "Hide password" : "Show password"}
            onClick={() => setVisible(!visible)}
            className="absolute top-1/2 right-2 -translate-y-1/2 rounded p-1 text-tertiary hover:text-primary"
          >
            {visible ? <EyeOff size={16} /> : <Eye size={16} />}
          </button>
        )}
      </div>
      {strength && <StrengthMeter password={value} />}
    </div>
  );
}
