import { Check, Copy, Eye, EyeOff, RefreshCw } from "lucide-react";
import { useState } from "react";
import { fieldClass, secondaryButton } from "../../../components/ui";
import { passwordStrengthColor, strengthLabel } from "./rules";
import { useStatusColor } from "./useStatusColor";

// The password just made, shown or hidden, with its strength and the copy and regenerate buttons.
export function GeneratedPassword({
  password,
  strength,
  percent,
  copied,
  onCopy,
  onRegenerate,
}: {
  password: string;
  strength: string;
  percent: number;
  copied: boolean;
  onCopy: () => void;
  onRegenerate: () => void;
}) {
  const color = useStatusColor();
  const [show, setShow] = useState(true);
  const barColor = color(passwordStrengthColor(percent));
  return (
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
        <button type="button" className={secondaryButton} onClick={onCopy}>
          {copied ? <Check size={14} style={{ color: color("success") }} /> : <Copy size={14} />} Copy
        </button>
        <button type="button" className={secondaryButton} onClick={onRegenerate}>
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
  );
}
