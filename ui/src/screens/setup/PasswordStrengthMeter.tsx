import { passwordStrength } from "../../lib/passwordStrength";

const COLOURS = ["bg-red-500", "bg-yellow-500", "bg-blue-500", "bg-green-500"];
const TEXT = ["text-red-500", "text-yellow-600 dark:text-yellow-400", "text-blue-500", "text-green-600 dark:text-green-400"];

// Only informs; the form decides what it accepts.
export function PasswordStrengthMeter({ password }: { password: string }) {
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
