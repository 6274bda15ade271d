import { shell } from "../lib/bridge";
import { toast } from "./appStore";

// A copied secret stays on the system clipboard only briefly.
export const SECRET_CLEAR_SECONDS = 30;

let clearTimer: ReturnType<typeof setTimeout> | undefined;

// Empties the clipboard unless something else was copied since.
async function clearIfStill(value: string): Promise<void> {
  try {
    if ((await shell.clipboard.readText()) === value) await shell.clipboard.writeText("");
  } catch {
    // The clipboard could not be read: leave whatever is there.
  }
}

// Copies a secret and says when it will be gone; the notice never repeats the secret.
export async function copySecret(value: string, what = "Secret"): Promise<void> {
  try {
    await shell.clipboard.writeText(value);
  } catch {
    toast("error", "Failed to copy");
    return;
  }
  clearTimeout(clearTimer);
  clearTimer = setTimeout(() => void clearIfStill(value), SECRET_CLEAR_SECONDS * 1000);
  toast("success", `${what} copied to clipboard (cleared in ${SECRET_CLEAR_SECONDS} s)`);
}
