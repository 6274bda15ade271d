import { useEffect, useState } from "react";
import { sftp, ssh } from "../../lib/api/remote";
import type { FileEntry } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { connectSsh } from "../../lib/sshConnect";

// A saved server's folders at `path`, over a session of its own (not logged) that closes with the picker,
// even when it opens only after the picker has gone.
export function useServerFolders(serverId: string) {
  const [session, setSession] = useState<string | null>(null);
  const [path, setPath] = useState(".");
  const [folders, setFolders] = useState<FileEntry[]>([]);
  const [error, setError] = useState("");
  useEffect(() => {
    let live = true;
    let opened: string | null = null;
    connectSsh(serverId, null, null, false).then(
      (id) => {
        opened = id;
        if (live) setSession(id);
        else void ssh.disconnect(id).catch(() => {});
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
      if (opened) void ssh.disconnect(opened).catch(() => {});
    };
  }, [serverId]);
  useEffect(() => {
    if (!session) return;
    let live = true;
    sftp.list(session, path).then(
      (entries) => live && (setFolders(entries.filter((e) => e.is_directory)), setError("")),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [session, path]);
  return { session, path, setPath, folders, error };
}
