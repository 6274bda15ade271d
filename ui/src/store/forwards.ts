import { portForwards } from "../lib/api/remote";
import type { PortForward, PortForwardInput } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { log, toast, useAppStore } from "./appStore";

// The port forwards' actions: each asks the core, words the toast and reloads the server's list in the
// store (`portForwards`, by server id).

// Where the forwards live and which session starts them.
export interface ForwardTarget {
  serverId: string;
  sessionId: string;
}

// `quiet`: a failure keeps the list as it was and tells nothing (the later polls).
export async function loadForwards(serverId: string, quiet = false): Promise<void> {
  try {
    const list = await portForwards.list(serverId);
    useAppStore.setState((state) => ({ portForwards: { ...state.portForwards, [serverId]: list } }));
  } catch (error) {
    if (!quiet) toast("error", `Failed to load port forwards: ${errorText(error)}`);
  }
}

async function act(serverId: string, work: Promise<unknown>, ok: string, failed: string): Promise<void> {
  try {
    await work;
    toast("success", ok);
    void loadForwards(serverId, true);
  } catch (error) {
    toast("error", `${failed}: ${errorText(error)}`);
  }
}

export const startForward = ({ serverId, sessionId }: ForwardTarget, forward: PortForward) =>
  act(
    serverId,
    portForwards.start(serverId, forward.id, sessionId),
    `Started port forward: ${forward.name}`,
    "Failed to start port forward",
  );

export const stopForward = (serverId: string, forward: PortForward) =>
  act(
    serverId,
    portForwards.stop(serverId, forward.id),
    `Stopped port forward: ${forward.name}`,
    "Failed to stop port forward",
  );

export const removeForward = (serverId: string, forward: PortForward) =>
  act(
    serverId,
    portForwards.remove(serverId, forward.id),
    "Port forward deleted successfully",
    "Failed to delete port forward",
  );

// Creates the forward, or updates `editing`; `saved` runs once it is stored (the form closes then). A new
// forward starts as soon as it is saved: the form's button says "Save & Start".
export async function saveForward(
  target: ForwardTarget,
  form: PortForwardInput,
  editing: PortForward | null,
  saved: () => void,
): Promise<void> {
  const verb = editing ? "update" : "create";
  let created: PortForward | null = null;
  try {
    if (editing) await portForwards.update(target.serverId, editing.id, form);
    else created = await portForwards.create(target.sessionId, target.serverId, form);
    toast("success", `Port forward ${verb}d successfully`);
    saved();
  } catch (error) {
    toast("error", `Failed to ${verb} port forward: ${errorText(error)}`);
    return;
  }
  if (created) await startForward(target, created);
  void loadForwards(target.serverId, true);
}

// A new connection to the server starts its forwards marked "Auto-start" that are not running yet, through
// that connection's session; one that cannot start says why.
export async function autoStartForwards({ serverId, sessionId }: ForwardTarget): Promise<void> {
  let list: PortForward[];
  try {
    list = await portForwards.list(serverId);
  } catch (error) {
    log("error", `Failed to load port forwards: ${errorText(error)}`);
    return;
  }
  const due = list.filter((f) => f.autoStart && f.status !== "active");
  for (const forward of due) {
    try {
      await portForwards.start(serverId, forward.id, sessionId);
      log("success", `Started port forward: ${forward.name}`);
    } catch (error) {
      const text = `Port forward "${forward.name}" could not start: ${errorText(error)}`;
      toast("error", text);
      log("error", text);
    }
  }
  if (due.length > 0) void loadForwards(serverId, true);
}
