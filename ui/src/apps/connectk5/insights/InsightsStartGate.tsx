import { CircleAlert, Loader2 } from "lucide-react";
import type { AutoReconnect } from "../terminal/useAutoReconnect";
import { SessionLostBanner } from "./InsightsBanners";
import { isPermissionError, osDisplayName } from "./rules";
import type { useInsightsStart } from "./useInsights";

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">{children}</div>;
}

// The dashboard (`children`) once its first stage came through; before, an unsupported system, the wait, or
// the error.
export function InsightsStartGate({
  start,
  lost,
  children,
}: {
  start: ReturnType<typeof useInsightsStart>;
  lost: AutoReconnect | null;
  children: React.ReactNode;
}) {
  if (!start.supported && start.osType) {
    return (
      <Centered>
        <CircleAlert size={40} style={{ color: "#f59e0b" }} />
        <h2 className="text-lg font-semibold">Unsupported Operating System</h2>
        <p>Server insights are not available for {osDisplayName(start.osType)}.</p>
        <p className="text-sm text-tertiary">Supported systems: Ubuntu, Debian, Fedora, CentOS, Red Hat, Arch Linux</p>
      </Centered>
    );
  }
  if (start.loading) {
    return (
      <Centered>
        <Loader2 className="animate-spin text-tertiary" />
        <p className="text-sm text-tertiary">Loading server insights...</p>
      </Centered>
    );
  }
  if (!start.error) return children;
  const permission = isPermissionError(start.error);
  return (
    <Centered>
      {lost && <SessionLostBanner auto={lost} />}
      <CircleAlert size={40} style={{ color: "#ef4444" }} />
      <h2 className="text-lg font-semibold">{permission ? "Permission Denied" : "Error"}</h2>
      <p className="max-w-xl break-words" data-insights-error>
        {start.error}
      </p>
      {permission && (
        <div className="max-w-xl rounded-lg border border-default bg-primary p-3 text-left text-sm">
          <p>
            <strong>Suggestion:</strong> Some system information requires elevated privileges.
          </p>
          <p>Try running commands with sudo or ensure your user has the necessary permissions.</p>
        </div>
      )}
    </Centered>
  );
}
