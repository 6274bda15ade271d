import { ftp, ssh } from "../../../lib/api/remote";
import { errorText } from "../../../lib/errors";
import { connectSsh } from "../../../lib/sshConnect";
import { stamp } from "../../../store/openers";
import { connectTerminal } from "../../../store/terminalConnect";
import type { WorkspaceTab } from "../../../store/types";

// The sessions of one server workspace being restored: each SSH terminal has its own (the first also carries
// the workspace's other SSH tabs, one connection as before), and the FTP tabs share one FTP session.
export class WorkspaceSessions {
  private shared: string | null = null;
  private ftpSession: string | null = null;

  constructor(private readonly serverId: string) {}

  // The SSH session the workspace's tabs share, once one is open.
  sshSession(): string | null {
    return this.shared;
  }

  opened(): boolean {
    return this.shared !== null || this.ftpSession !== null;
  }

  // A terminal's own session in `folder` (null: the home folder).
  async terminal(folder: string | null): Promise<string> {
    const id = await reaching(() => connectTerminal(this.serverId, folder));
    this.shared ??= id;
    return id;
  }

  async ssh(): Promise<string> {
    // A session for files or insights only: not logged.
    return (this.shared ??= await reaching(() => connectSsh(this.serverId, null, null, false)));
  }

  async ftp(): Promise<string> {
    if (this.ftpSession) return this.ftpSession;
    const id = `ftp-${stamp()}`;
    await reaching(() => ftp.connect(id, this.serverId));
    return (this.ftpSession = id);
  }

  // A session opened for tabs that then failed has nothing to live in.
  releaseUnused(tabs: WorkspaceTab[]): void {
    const used = new Set(tabs.map((t) => t.sessionId));
    if (this.shared && !used.has(this.shared)) ssh.disconnect(this.shared).catch(() => {});
    if (this.ftpSession && !used.has(this.ftpSession)) ftp.disconnect(this.ftpSession).catch(() => {});
  }
}

// A connection that fails says so in the restore's log line.
export async function reaching<T>(connect: () => Promise<T>): Promise<T> {
  try {
    return await connect();
  } catch (error) {
    throw new Error(`Failed to connect to server: ${errorText(error)}`, { cause: error });
  }
}
