// Transfers between a remote session and the local machine, one at a time, each with its record in the store.
// Every byte moves in the core: the page names the two paths and follows the progress events.
import { localFiles } from "../../../lib/api/local";
import { ftp, sftp } from "../../../lib/api/remote";
import type { FileEntry } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { log } from "../../../store/appStore";
import type { RemoteKind } from "../../../store/files";
import { beginTransfer, settleTransfer } from "../../../store/transfers";
import { conflictFor, isPlainEntryName, joinPath, type ConflictChoice } from "./fileRules";

export type { RemoteKind };
export type Direction = "download" | "upload";

export interface TransferJob {
  direction: Direction;
  entry: FileEntry;
  // The folder on the other side that receives the entry.
  destDir: string;
}

export interface ConflictQuestion {
  name: string;
  direction: Direction;
  isDirectory: boolean;
  exists: boolean;
  canResume: boolean;
  renameTo: string;
  // More jobs of the same batch follow: the answer may hold for them too.
  offerAll: boolean;
}

export interface ConflictAnswer {
  choice: ConflictChoice;
  all: boolean;
}

export type AskConflict = (question: ConflictQuestion) => Promise<ConflictAnswer>;

interface Move {
  source: string;
  dest: string;
  id: string;
  resume: boolean;
}

// The core commands that move one entry, by protocol, direction and kind of entry.
function mover(kind: RemoteKind, s: string) {
  const p =
    kind === "sftp"
      ? { ...sftp, downloadFile: sftp.download, uploadFile: sftp.upload }
      : { ...ftp, downloadFile: ftp.downloadToFile, uploadFile: ftp.uploadFromFile };
  return {
    list: (dir: string) => p.list(s, dir),
    download: (m: Move, dir: boolean) =>
      dir ? p.downloadDir(s, m.source, m.dest, m.id) : p.downloadFile(s, m.source, m.dest, m.id, m.resume),
    upload: (m: Move, dir: boolean) =>
      dir ? p.uploadDir(s, m.source, m.dest, m.id) : p.uploadFile(s, m.source, m.dest, m.id, m.resume),
  };
}

type Listing = Map<string, Pick<FileEntry, "is_directory" | "size">>;

export interface BatchResult {
  errors: string[];
  // Folder transfers that finished without some of their entries: what was skipped and why.
  notes: string[];
}

let queue: Promise<unknown> = Promise.resolve();

// Jobs run in the order given, after any batch already queued. A destination that exists is not replaced
// without the user's answer.
export function runTransfers(
  kind: RemoteKind,
  sessionId: string,
  jobs: TransferJob[],
  ask: AskConflict,
): Promise<BatchResult> {
  const done = queue.then(() => runBatch(kind, sessionId, jobs, ask));
  queue = done.catch(() => undefined);
  return done;
}

// The destination folders' entries, each listed once per batch and kept up to date as entries arrive.
function listingCache(move: ReturnType<typeof mover>) {
  const listings = new Map<string, Listing>();
  return async (direction: Direction, dir: string): Promise<Listing> => {
    const key = `${direction}:${dir}`;
    let listing = listings.get(key);
    if (!listing) {
      const entries = await (direction === "download" ? localFiles.list(dir) : move.list(dir)).catch(() => []);
      listing = new Map(entries.map((e) => [e.name, { is_directory: e.is_directory, size: e.size }]));
      listings.set(key, listing);
    }
    return listing;
  };
}

// The name a job writes under and whether it resumes, after the user's answer to a conflict; null to skip it.
// A standing "all" answer of resume falls back to overwrite where there is nothing to resume.
async function settleConflict(
  job: TransferJob,
  listing: Listing,
  offerAll: boolean,
  standing: Map<string, ConflictChoice>,
  ask: AskConflict,
): Promise<{ name: string; resume: boolean } | null> {
  const { direction, entry } = job;
  const conflict = conflictFor(direction, entry, { listing });
  if (!conflict) return { name: entry.name, resume: false };
  const kindKey = entry.is_directory ? "dir" : "file";
  let choice = standing.get(kindKey);
  if (!choice) {
    const answer = await ask({
      name: entry.name,
      direction,
      isDirectory: entry.is_directory,
      exists: conflict.exists,
      canResume: conflict.canResume,
      renameTo: conflict.renameTo,
      offerAll,
    });
    choice = answer.choice;
    if (answer.all) standing.set(kindKey, choice);
  }
  if (choice === "skip") {
    log("info", `Skipped ${entry.name}`);
    return null;
  }
  return {
    name: choice === "rename" ? conflict.renameTo : entry.name,
    resume: choice === "resume" && conflict.canResume,
  };
}

// Moves one entry under `name`, with its record in the store; its outcome goes to the log and into `result`.
async function moveOne(
  move: ReturnType<typeof mover>,
  { direction, entry, destDir }: TransferJob,
  { name, resume }: { name: string; resume: boolean },
  listing: Listing,
  result: BatchResult,
) {
  const verb = direction === "download" ? "download" : "upload";
  const dest = joinPath(destDir, name);
  const id = beginTransfer({ filename: name, sourcePath: entry.path, destPath: dest, direction, size: entry.size });
  let failure: unknown = null;
  try {
    const moved = await move[direction]({ source: entry.path, dest, id, resume }, entry.is_directory);
    const summary = moved && "summary" in moved ? moved.summary : null;
    if (summary) {
      log("warning", `${direction === "download" ? "Downloaded" : "Uploaded"} ${name}: ${summary}`);
      result.notes.push(`${name}: ${summary}`);
    }
  } catch (error) {
    failure = error;
  }
  const outcome = settleTransfer(id, failure);
  if (outcome === "complete") listing.set(name, { is_directory: entry.is_directory, size: entry.size });
  if (outcome === "complete") log("success", `${direction === "download" ? "Downloaded" : "Uploaded"} ${name}`);
  else if (outcome === "cancelled") log("info", `Cancelled the ${verb} of ${name}`);
  else if (outcome === "paused") log("info", `Paused the ${verb} of ${name}: resume it in Transfer-K5`);
  else {
    const text = errorText(failure);
    log("error", `Failed to ${verb} ${name}: ${text}`);
    result.errors.push(text);
  }
}

async function runBatch(
  kind: RemoteKind,
  sessionId: string,
  jobs: TransferJob[],
  ask: AskConflict,
): Promise<BatchResult> {
  const move = mover(kind, sessionId);
  const listingOf = listingCache(move);
  const result: BatchResult = { errors: [], notes: [] };
  const standing = new Map<string, ConflictChoice>();
  for (const [index, job] of jobs.entries()) {
    const { direction, entry, destDir } = job;
    if (direction === "download" && !isPlainEntryName(entry.name)) {
      const text = `Refused remote name "${entry.name}": it would write outside the chosen folder`;
      log("error", `Failed to download ${entry.name}: ${text}`);
      result.errors.push(text);
      continue;
    }
    const listing = await listingOf(direction, destDir);
    const target = await settleConflict(job, listing, index < jobs.length - 1, standing, ask);
    if (target) await moveOne(move, job, target, listing, result);
  }
  return result;
}
