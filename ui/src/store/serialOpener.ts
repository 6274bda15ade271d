// A serial console opens as a terminal tab of the local workspace.
import { serial } from "../lib/api/consoles";
import type { SerialSettings } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { log, useAppStore } from "./appStore";
import { stamp } from "./openers";
import { findWorkspace, workspaceStore } from "./workspaces";

// Answers null once the tab is open, else the failure's text (the form stays open to mend it).
export async function openSerialTab(
  workspaceId: string,
  settings: SerialSettings,
  title: string,
): Promise<string | null> {
  try {
    const sessionId = await serial.connect({ ...settings, device: settings.device.trim() });
    if (!findWorkspace(workspaceId)) return "the workspace is closed";
    workspaceStore.addTabToWorkspace(workspaceId, {
      id: `tab-${stamp()}`,
      sessionId,
      title,
      type: "terminal",
      protocol: "serial",
    });
    log("success", `Serial console opened on ${settings.device}`);
    return null;
  } catch (error) {
    log("error", `Failed to open serial console: ${errorText(error)}`);
    useAppStore.getState().addToast("error", `Failed to open serial console: ${errorText(error)}`);
    return errorText(error);
  }
}
