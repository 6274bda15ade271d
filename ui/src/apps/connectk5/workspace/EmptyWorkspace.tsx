import {
  Activity,
  CircleAlert,
  FolderOpen,
  LoaderCircle,
  RotateCw,
  Terminal as TerminalIcon,
  Wrench,
} from "lucide-react";
import { primaryButton, secondaryButton } from "../../../components/ui";
import { checkConnection, type OpenerKind } from "../../../store/openers";
import type { Workspace } from "../../../store/types";
import { LOCAL_SERVER_ID } from "../../../store/workspaces";
import type { TabOpener } from "./useTabOpener";

// A workspace without tabs: connecting, failed to connect, or connected and asking what to open.
export function EmptyWorkspace({ workspace, opener }: { workspace: Workspace; opener: TabOpener }) {
  if (workspace.connection?.state === "connecting") return <Connecting serverName={workspace.serverName} />;
  if (workspace.connection?.state === "failed")
    return <ConnectFailed workspace={workspace} error={workspace.connection.error} />;
  return <TabChooser workspace={workspace} opener={opener} />;
}

function Connecting({ serverName }: { serverName: string }) {
  return (
    <div role="status" className="flex flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
      <LoaderCircle size={28} className="animate-spin text-accent" />
      <h2 className="text-xl font-semibold whitespace-pre-wrap text-primary">Connecting to {serverName}...</h2>
    </div>
  );
}

function ConnectFailed({ workspace, error }: { workspace: Workspace; error: string }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
      <CircleAlert size={28} className="text-red-500" />
      <h2 className="text-xl font-semibold whitespace-pre-wrap text-primary">
        Could not connect to {workspace.serverName}
      </h2>
      <p role="alert" className="max-w-xl text-sm break-words whitespace-pre-wrap text-red-600 dark:text-red-400">
        {error}
      </p>
      <button
        type="button"
        autoFocus
        onClick={() => void checkConnection(workspace.id)}
        className={`${primaryButton} mt-2`}
      >
        <RotateCw size={16} /> Retry
      </button>
    </div>
  );
}

const LOCAL_CHOICES: { kind: OpenerKind; label: string; icon: typeof TerminalIcon }[] = [
  { kind: "terminal", label: "Open Terminal", icon: TerminalIcon },
];
const SERVER_CHOICES: { kind: OpenerKind; label: string; icon: typeof TerminalIcon }[] = [
  { kind: "terminal", label: "Terminal", icon: TerminalIcon },
  { kind: "sftp", label: "SFTP Browser", icon: FolderOpen },
  { kind: "insights", label: "Insights", icon: Activity },
  { kind: "tools", label: "Tools", icon: Wrench },
];

function TabChooser({ workspace, opener: { busy, run } }: { workspace: Workspace; opener: TabOpener }) {
  const choices = workspace.serverId === LOCAL_SERVER_ID ? LOCAL_CHOICES : SERVER_CHOICES;
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 p-8 text-center">
      <h2 className="text-xl font-semibold whitespace-pre-wrap text-primary">Connected to {workspace.serverName}</h2>
      <p className="text-sm text-secondary">Choose what you'd like to open</p>
      <div className="mt-4 flex flex-wrap justify-center gap-3">
        {choices.map(({ kind, label, icon: Icon }) => (
          <button
            key={kind}
            type="button"
            disabled={busy !== null}
            onClick={run(workspace.id, kind)}
            className={secondaryButton}
          >
            <Icon size={16} /> {busy === kind ? "Opening..." : label}
          </button>
        ))}
      </div>
    </div>
  );
}
