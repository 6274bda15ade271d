import { folderSync } from "../lib/api/remote";
import { syncPairs } from "../lib/api/vault";
import type { FolderCompareResult, FolderSyncRequest, SyncPair, SyncOutcome } from "../lib/contract/records";
import { errorText } from "../lib/errors";
import { pairText, type PairSettings } from "../lib/folderSync";
import { log, toast } from "./appStore";
import { stamp } from "./openers";
import { beginTransfer, settleTransfer } from "./transfers";

// The actions of Compare & Sync: each asks the core, words the log line and the toast, and runs a
// synchronisation as a transfer of the queue.

const sideName = (side: FolderSyncRequest["left"], servers: Record<string, string>) =>
  side.serverId ? `${servers[side.serverId] ?? "server"}:${side.path}` : side.path;

// How far a running comparison has come on each side.
export interface CompareCounts {
  left: { entries: number; hashed: number; toHash: number };
  right: { entries: number; hashed: number; toHash: number };
}

// "Left: 1,204 read, 12 of 100 hashed · Right: 1,180 read" (hashing shown once it has begun).
export function compareCountsText(counts: CompareCounts): string {
  const side = (name: string, s: CompareCounts["left"]) =>
    `${name}: ${s.entries.toLocaleString("en")} read` +
    (s.toHash > 0 ? `, ${s.hashed.toLocaleString("en")} of ${s.toHash.toLocaleString("en")} hashed` : "");
  return `${side("Left", counts.left)} · ${side("Right", counts.right)}`;
}

export async function compareFolders(
  request: FolderSyncRequest,
  onCounts?: (counts: CompareCounts) => void,
): Promise<{ id: string; result: FolderCompareResult }> {
  const id = `compare-${stamp()}`;
  const counts: CompareCounts = {
    left: { entries: 0, hashed: 0, toHash: 0 },
    right: { entries: 0, hashed: 0, toHash: 0 },
  };
  const off = onCounts
    ? folderSync.onProgress((event) => {
        if (event.compare_id !== id) return;
        counts[event.side] = { entries: event.entries, hashed: event.hashed, toHash: event.to_hash };
        onCounts({ left: { ...counts.left }, right: { ...counts.right } });
      })
    : undefined;
  try {
    const result = await folderSync.compare(id, request);
    log("info", `Compared ${request.left.path} with ${request.right.path}`);
    return { id, result };
  } finally {
    off?.();
  }
}

// Runs the plan the comparison showed; answers what was done, or null when it failed or was cancelled.
export async function runSync(
  compareId: string,
  request: FolderSyncRequest,
  bytes: number,
  servers: Record<string, string>,
  run: (transferId: string) => Promise<SyncOutcome> = (id) => folderSync.run(compareId, id),
): Promise<SyncOutcome | null> {
  const from = sideName(request.left, servers);
  const to = sideName(request.right, servers);
  const id = beginTransfer({
    filename: `Sync ${from} ⇄ ${to}`,
    sourcePath: from,
    destPath: to,
    direction: "upload",
    size: bytes,
  });
  try {
    const outcome = await run(id);
    settleTransfer(id, null);
    toast("success", `Synchronised: ${outcome.copied} copied, ${outcome.deleted} deleted`);
    return outcome;
  } catch (error) {
    const outcome = settleTransfer(id, error);
    if (outcome === "error") toast("error", `Sync failed: ${errorText(error)}`);
    if (outcome === "paused") toast("info", "Sync paused: resume it in Transfer-K5");
    return null;
  }
}

export const listPairs = () => syncPairs.list();

export async function savePair(name: string, settings: PairSettings, id?: string): Promise<SyncPair | null> {
  try {
    const input = { name, pair: pairText(settings) };
    const saved = id ? await syncPairs.update(id, input) : await syncPairs.create(input);
    toast("success", `Saved sync pair ${name}`);
    return saved;
  } catch (error) {
    toast("error", `Failed to save the sync pair: ${errorText(error)}`);
    return null;
  }
}

export async function deletePair(pair: SyncPair): Promise<void> {
  try {
    await syncPairs.remove(pair.id);
  } catch (error) {
    toast("error", `Failed to delete the sync pair: ${errorText(error)}`);
  }
}

// A saved pair compared and synchronised in one action.
export const runPair = (pair: SyncPair, settings: PairSettings, servers: Record<string, string>) =>
  runSync(`pair-${pair.id}`, settings, 0, servers, async (transferId) => {
    const answer = await folderSync.runPair(pair.id, transferId);
    return answer.outcome;
  });
