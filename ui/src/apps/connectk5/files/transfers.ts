// Transfers between a remote session and the local machine, one at a time, each with its record in the store.
import { localFiles } from "../../../lib/api/local";
import { ftp, sftp } from "../../../lib/api/remote";
import { errorText } from "../../../lib/errors";
import { useAppStore } from "../../../store/appStore";
import type { FileEntry } from "../../../lib/contract/records";
import { isPlainEntryName, joinPath } from "./fileRules";

export type RemoteKind = "sftp" | "ftp";

export interface TransferJob {
  direction: "download" | "upload";
  entry: FileEntry;
  // The folder on the other side that receives the entry.
  destDir: string;
}

let queue: Promise<void> = Promise.resolve();

const store = () => useAppStore.getState();

// Answers the error text, or null when it went through.
async function run(kind: RemoteKind, sessionId: string, job: TransferJob): Promise<string | null> {
  const { entry, direction, destDir } = job;
  if (direction === "download" && !isPlainEntryName(entry.name)) {
    return `Refused remote name "${entry.name}": it would write outside the chosen folder`;
  }
  const destPath = joinPath(destDir, entry.name);
  const id = `${direction}-${Date.now()}-${entry.name}`;
  store().addTransfer({
    id,
    filename: entry.name,
    sourcePath: entry.path,
    destPath,
    direction,
    size: entry.size,
    transferred: 0,
    progress: 0,
    speed: 0,
    status: "active",
    startTime: new Date(),
  });
  try {
    if (kind === "sftp") {
      if (entry.is_directory) {
        if (direction === "download") await sftp.downloadDir(sessionId, entry.path, destPath);
        else await sftp.uploadDir(sessionId, entry.path, destPath);
      } else if (direction === "download") await sftp.download(sessionId, entry.path, destPath, id);
      else await sftp.upload(sessionId, entry.path, destPath, id);
    } else {
      if (entry.is_directory) throw new Error("Folders cannot be transferred over FTP");
      if (direction === "download") await localFiles.write(destPath, await ftp.download(sessionId, entry.path));
      else await ftp.upload(sessionId, destPath, await localFiles.readBytes(entry.path));
    }
    store().updateTransfer(id, { status: "complete", progress: 100, transferred: entry.size });
    store().addLog("success", `${direction === "download" ? "Downloaded" : "Uploaded"} ${entry.name}`);
    return null;
  } catch (error) {
    const text = errorText(error);
    store().updateTransfer(id, { status: "error", error: text });
    store().addLog("error", `Transfer of ${entry.name} failed: ${text}`);
    return text;
  }
}

// Jobs run in the order given, after any already queued; answers the first error text, if any.
export function enqueueTransfers(kind: RemoteKind, sessionId: string, jobs: TransferJob[]): Promise<string | null> {
  const done = queue.then(async () => {
    let firstError: string | null = null;
    for (const job of jobs) {
      const error = await run(kind, sessionId, job);
      if (error && !firstError) firstError = error;
    }
    return firstError;
  });
  queue = done.then(() => undefined);
  return done;
}
