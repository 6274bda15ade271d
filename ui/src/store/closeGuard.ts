import { activeTransferCount } from "./slices/transfers";
import type { TransferRecord, VaultWorkspace, Workspace } from "./types";

// What closing the window would end, counted from the store.
export interface LiveWork {
  sessions: number;
  transfers: number;
  unsaved: number;
}

export function liveWork(
  workspaces: Workspace[],
  transfers: TransferRecord[],
  vaultWorkspaces: VaultWorkspace[],
): LiveWork {
  const sessions = new Set(workspaces.flatMap((ws) => ws.tabs.map((tab) => tab.sessionId).filter(Boolean)));
  return {
    sessions: sessions.size,
    transfers: activeTransferCount({ transfers }),
    unsaved:
      workspaces.flatMap((ws) => ws.tabs).filter((tab) => tab.isModified).length +
      vaultWorkspaces.flatMap((ws) => ws.tabs).filter((tab) => tab.isModified).length,
  };
}

const counted = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

// "2 open sessions, 1 running transfer and 1 unsaved editor", naming only what there is.
export function liveWorkText(work: LiveWork): string {
  const parts = [
    work.sessions && counted(work.sessions, "open session", "open sessions"),
    work.transfers && counted(work.transfers, "running transfer", "running transfers"),
    work.unsaved && counted(work.unsaved, "unsaved editor", "unsaved editors"),
  ].filter((part): part is string => Boolean(part));
  return parts.length > 1 ? `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}` : (parts[0] ?? "");
}
