// Folder compare and sync in the page: a saved pair's text, the summary's rows, the preview's wording, and
// which saved pairs are due to run again.
import type {
  CompareState,
  Comparison,
  FolderSide,
  FolderSyncRequest,
  SyncAction,
  SyncDirection,
  SyncPair,
} from "./contract/records";

// A saved pair's settings: the request, and how often it runs by itself while the app runs (0: never).
export interface PairSettings extends FolderSyncRequest {
  direction: SyncDirection;
  intervalMinutes: number;
}

const isSide = (v: unknown): v is FolderSide =>
  typeof v === "object" &&
  v !== null &&
  typeof (v as FolderSide).path === "string" &&
  ((v as FolderSide).serverId === null || typeof (v as FolderSide).serverId === "string");

const DIRECTIONS: SyncDirection[] = ["left_to_right", "right_to_left", "both"];

// The settings kept in a pair's text; null for text this page did not write.
export function parsePair(text: string): PairSettings | null {
  let v: Record<string, unknown>;
  try {
    v = JSON.parse(text) as Record<string, unknown>;
  } catch {
    return null;
  }
  if (typeof v !== "object" || v === null || !isSide(v.left) || !isSide(v.right)) return null;
  const direction = DIRECTIONS.includes(v.direction as SyncDirection) ? (v.direction as SyncDirection) : null;
  if (!direction) return null;
  return {
    left: v.left,
    right: v.right,
    direction,
    deletes: v.deletes === true,
    contentCheck: v.contentCheck === true,
    toleranceSeconds: typeof v.toleranceSeconds === "number" ? v.toleranceSeconds : 2,
    intervalMinutes: typeof v.intervalMinutes === "number" && v.intervalMinutes > 0 ? v.intervalMinutes : 0,
  };
}

export const pairText = (settings: PairSettings): string => JSON.stringify(settings);

export const STATE_LABELS: Record<CompareState, string> = {
  same: "The same",
  left_only: "Only on the left",
  right_only: "Only on the right",
  left_newer: "Newer on the left",
  right_newer: "Newer on the right",
  size_differs: "Different size",
  content_differs: "Different content",
  conflict: "File on one side, folder on the other",
  skipped: "Skipped",
};

// Every state with entries, in the labels' order.
export function summaryRows(c: Comparison): { state: CompareState; label: string; count: number; bytes: number }[] {
  return (Object.keys(STATE_LABELS) as CompareState[])
    .filter((state) => c.summary[state]?.count > 0)
    .map((state) => ({ state, label: STATE_LABELS[state], ...c.summary[state] }));
}

// "Copy a/b.txt to the right", "Delete folder old on the left", "Create folder docs on the right".
export function actionText(a: SyncAction): string {
  const where = a.to === "right" ? "the right" : "the left";
  if (a.op === "copy") return `Copy ${a.path} to ${where}`;
  if (a.op === "make_folder") return `Create folder ${a.path} on ${where}`;
  return `Delete ${a.folder ? "folder " : ""}${a.path} on ${where}`;
}

// The pairs whose interval has passed since they last ran (or since `since`, when they have not run yet).
export function duePairs(
  pairs: SyncPair[],
  lastRun: Record<string, number>,
  since: number,
  now: number,
): { pair: SyncPair; settings: PairSettings }[] {
  const due: { pair: SyncPair; settings: PairSettings }[] = [];
  for (const pair of pairs) {
    const settings = parsePair(pair.pair);
    if (!settings || settings.intervalMinutes <= 0) continue;
    if (now - (lastRun[pair.id] ?? since) >= settings.intervalMinutes * 60_000) due.push({ pair, settings });
  }
  return due;
}
