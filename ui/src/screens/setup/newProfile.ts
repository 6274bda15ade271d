// What keeps a new profile from being made, checked on the page before the core sees it; null when nothing.
export function newProfileProblem(name: string, password: string, confirm: string): string | null {
  if (!name.trim()) return "Profile name cannot be empty";
  if (password.length < 8) return "Password must be at least 8 characters long";
  if (password !== confirm) return "Passwords do not match";
  return null;
}
