import type { QuickTarget } from "../../../lib/quickConnect";

// The host the typed text names, as it will be connected to, and the options that will not be applied.
export function QuickTargetSummary({ target }: { target: QuickTarget }) {
  return (
    <p className="text-xs text-secondary" data-quick-target>
      {target.username ?? "?"}@{target.host} port {target.port}
      {target.keyFile ? `, key ${target.keyFile}` : ""}
      {target.jump ? `, through ${target.jump}` : ""}
      {target.agentForwarding ? ", agent forwarding" : ""}
      {target.ignored.length > 0 && <span className="block text-amber-600">Ignored: {target.ignored.join(", ")}</span>}
    </p>
  );
}
