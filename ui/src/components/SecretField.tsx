import { useState } from "react";
import { Copy, Eye, EyeOff } from "lucide-react";
import { copySecret } from "../store/secretClipboard";
import { fieldClass, iconButton } from "./ui";

interface SecretFieldProps {
  id: string;
  // Names the secret in the buttons and the copy notice.
  label: string;
  value: string;
  onChange: (value: string) => void;
  multiline?: boolean;
  required?: boolean;
  placeholder?: string;
  className?: string;
  autoFocus?: boolean;
}

// A masked secret with Show/Hide and Copy beside it.
export function SecretField({
  id,
  label,
  value,
  onChange,
  multiline,
  required,
  placeholder,
  className = "",
  autoFocus,
}: SecretFieldProps) {
  const [shown, setShown] = useState(false);
  const common = {
    id,
    required,
    placeholder,
    "data-autofocus": autoFocus || undefined,
    spellCheck: false,
    autoComplete: "off",
  };
  return (
    <div className="flex items-start gap-1.5">
      {multiline ? (
        <textarea
          {...common}
          rows={3}
          className={`${fieldClass} ${className} ${shown ? "" : "masked-text"}`}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
      ) : (
        <input
          {...common}
          type={shown ? "text" : "password"}
          className={`${fieldClass} ${className}`}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
      )}
      <button
        type="button"
        aria-label={`${shown ? "Hide" : "Show"} ${label}`}
        title={shown ? "Hide" : "Show"}
        aria-pressed={shown}
        onClick={() => setShown((s) => !s)}
        className={`${iconButton} h-10 w-10 shrink-0`}
      >
        {shown ? <EyeOff size={16} /> : <Eye size={16} />}
      </button>
      <button
        type="button"
        aria-label={`Copy ${label}`}
        title="Copy"
        disabled={!value}
        onClick={() => void copySecret(value, label)}
        className={`${iconButton} h-10 w-10 shrink-0 disabled:opacity-40`}
      >
        <Copy size={16} />
      </button>
    </div>
  );
}
