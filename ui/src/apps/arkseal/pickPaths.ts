import { shell, type OpenDialogOptions, type SaveDialogOptions } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { pickedPaths } from "./paths";

// The paths picked in an open dialog; none, with a notice, when the dialog could not open.
export async function pickPaths(options: OpenDialogOptions, failure = "Failed to open dialog"): Promise<string[]> {
  try {
    return pickedPaths(await shell.dialog.open(options));
  } catch (error) {
    toast("error", `${failure}: ${errorText(error)}`);
    return [];
  }
}

// The path picked in a save dialog, or null.
export async function pickSavePath(options: SaveDialogOptions): Promise<string | null> {
  try {
    return await shell.dialog.save(options);
  } catch (error) {
    toast("error", `Failed to open dialog: ${errorText(error)}`);
    return null;
  }
}
