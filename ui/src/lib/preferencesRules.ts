import { settingsProblem } from "./highlightRules";
import type { AppPreferences } from "./preferences";

export type PreferenceErrors = { field: string; message: string }[];

// Every message that stops a Save; at most one per bound of each number.
export function validatePreferences(p: AppPreferences): PreferenceErrors {
  const errors: PreferenceErrors = [];
  const delay = Number(p.autosaveDelay);
  if (delay < 500) errors.push({ field: "autosaveDelay", message: "Autosave delay must be at least 500 milliseconds" });
  else if (delay > 30000)
    errors.push({ field: "autosaveDelay", message: "Autosave delay must not exceed 30000 milliseconds" });
  else if (!Number.isInteger(delay))
    errors.push({ field: "autosaveDelay", message: "Autosave delay must be a whole number" });
  if (p.autoLockEnabled) {
    const timeout = Number(p.autoLockTimeout);
    if (timeout < 1) errors.push({ field: "autoLockTimeout", message: "Auto-lock timeout must be at least 1 minute" });
    else if (timeout > 120)
      errors.push({ field: "autoLockTimeout", message: "Auto-lock timeout must not exceed 120 minutes" });
    else if (!Number.isInteger(timeout))
      errors.push({ field: "autoLockTimeout", message: "Auto-lock timeout must be a whole number" });
  }
  if (p.externalEditorEnabled && p.externalEditorType === "custom") {
    const command = String(p.externalEditorCustomCommand ?? "").trim();
    if (!command) {
      errors.push({
        field: "externalEditorCustomCommand",
        message: "Custom editor command is required when using custom editor",
      });
    } else if (command.length > 500) {
      errors.push({
        field: "externalEditorCustomCommand",
        message: "Custom editor command is too long (max 500 characters)",
      });
    }
  }
  const highlights = settingsProblem(p.highlightRules);
  if (highlights) errors.push({ field: "highlightRules", message: highlights });
  return errors;
}

// Number fields read typed text as a whole number; text that is no number counts as 0.
export function wholeNumber(text: string): number {
  const value = parseInt(text, 10);
  return Number.isNaN(value) ? 0 : value;
}

// Appearance zoom: steps of 0.1 inside [0.5, 2], kept to one decimal.
export function preferenceZoom(factor: number, step: 1 | -1): number {
  const next = Math.round((factor + step * 0.1) * 10) / 10;
  return Math.min(2, Math.max(0.5, next));
}
