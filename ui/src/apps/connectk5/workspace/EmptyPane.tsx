import { FolderOpen, Terminal as TerminalIcon } from "lucide-react";
import { secondaryButton } from "../../../components/ui";
import { isConsoleProtocol } from "../../../lib/sessionKind";
import { useAppStore } from "../../../store/appStore";
import { openLocalTerminalTab, openServerTerminal, openTab } from "../../../store/openers";
import type { Workspace } from "../../../store/types";
import { LOCAL_SERVER_ID } from "../../../store/workspaces";

// A pane without a tab offers what to open in it: on this workspace's server, locally, or on another server.
export function EmptyPane({ workspace }: { workspace: Workspace }) {
  const servers = useAppStore((s) => s.servers);
  const isLocal = workspace.serverId === LOCAL_SERVER_ID;
  const others = servers.filter((s) => s.id !== workspace.serverId && (s.protocol ?? "ssh") === "ssh");
  // A telnet server's pane is a terminal only.
  const consoles = servers.filter((s) => s.id !== workspace.serverId && isConsoleProtocol(s.protocol));
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-4 text-center">
      <p className="text-sm text-secondary">Open in this pane</p>
      <div className="flex flex-wrap justify-center gap-2">
        {!isLocal && (
          <>
            <button type="button" className={secondaryButton} onClick={() => void openTab(workspace.id, "terminal")}>
              <TerminalIcon size={14} /> Terminal
            </button>
            <button type="button" className={secondaryButton} onClick={() => void openTab(workspace.id, "sftp")}>
              <FolderOpen size={14} /> SFTP Browser
            </button>
          </>
        )}
        <button type="button" className={secondaryButton} onClick={() => void openLocalTerminalTab(workspace)}>
          <TerminalIcon size={14} /> Local Shell
        </button>
      </div>
      {others.length + consoles.length > 0 &&
        (["terminal", "sftp"] as const).map((kind) => (
          <select
            key={kind}
            aria-label={kind === "terminal" ? "Terminal on another server" : "Files on another server"}
            className="mt-1 rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary"
            value=""
            onChange={(event) => {
              const server = [...others, ...consoles].find((s) => s.id === event.target.value);
              if (server) void openServerTerminal(workspace.id, server, kind);
            }}
          >
            <option value="">{kind === "terminal" ? "Terminal on another server…" : "Files on another server…"}</option>
            {(kind === "terminal" ? [...others, ...consoles] : others).map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        ))}
    </div>
  );
}
