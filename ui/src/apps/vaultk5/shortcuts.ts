import { screenShortcutsBlocked } from "../../hooks/useGlobalShortcuts";

// The vault's shortcuts wait while the lock covers the app or a dialog asks something: one dialog at a time.
export function vaultShortcutsBlocked(): boolean {
  return screenShortcutsBlocked() || document.querySelector("[aria-modal='true']") !== null;
}
