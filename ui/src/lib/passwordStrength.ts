export interface PasswordStrength {
  score: number;
  level: 1 | 2 | 3 | 4;
  label: "Weak" | "Fair" | "Good" | "Strong";
}

// One point for each: at least 8, at least 12 characters, a-z, A-Z, 0-9, anything else.
export function passwordStrength(password: string): PasswordStrength {
  const length = [...password].length;
  const score = [
    length >= 8,
    length >= 12,
    /[a-z]/.test(password),
    /[A-Z]/.test(password),
    /[0-9]/.test(password),
    /[^a-zA-Z0-9]/.test(password),
  ].filter(Boolean).length;
  if (score <= 2) return { score, level: 1, label: "Weak" };
  if (score <= 4) return { score, level: 2, label: "Fair" };
  if (score === 5) return { score, level: 3, label: "Good" };
  return { score, level: 4, label: "Strong" };
}

// The rules the core holds a new master password to, in the order it checks them.
export const PASSWORD_RULES: { text: string; test: (password: string) => boolean }[] = [
  { text: "At least 8 characters", test: (p) => [...p].length >= 8 },
  { text: "An uppercase letter (A-Z)", test: (p) => /\p{Uppercase}/u.test(p) },
  { text: "A lowercase letter (a-z)", test: (p) => /\p{Lowercase}/u.test(p) },
  { text: "A number (0-9)", test: (p) => /[\p{Nd}\p{Nl}\p{No}]/u.test(p) },
];
