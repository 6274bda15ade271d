import { Network } from "lucide-react";
import { useEffect, useState } from "react";
import { insights } from "../../../lib/api/remote";
import { errorText } from "../../../lib/errors";
import type { NetworkConnection } from "../../../lib/contract/records";
import { toast } from "../../../store/appStore";
import { connectionStateColor, filterConnections } from "./rules";

interface Props {
  sessionId: string;
  connections: NetworkConnection[];
  setConnections: (list: NetworkConnection[]) => void;
}

export function NetworkTab({ sessionId, connections, setConnections }: Props) {
  const [search, setSearch] = useState("");

  const empty = connections.length === 0;
  useEffect(() => {
    if (!empty) return;
    // An empty table must not pass for a host without connections.
    insights
      .networkConnections(sessionId)
      .then(setConnections, (error) => toast("error", `Failed to load connections: ${errorText(error)}`));
  }, [sessionId, empty, setConnections]);

  const shown = filterConnections(connections, search);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-3">
        <input
          className="input flex-1 px-3 py-2 text-sm"
          placeholder="Search connections..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <span className="flex items-center gap-1 text-sm text-tertiary" data-connection-count>
          <Network size={14} /> {shown.length} connections
        </span>
      </div>
      <div className="overflow-auto rounded-lg border border-default bg-primary">
        <table className="w-full text-left text-sm" aria-label="Network connections">
          <thead className="border-b border-default text-xs text-tertiary">
            <tr>
              <th className="px-3 py-2">Protocol</th>
              <th className="px-3 py-2">Local Address</th>
              <th className="px-3 py-2">Remote Address</th>
              <th className="px-3 py-2">State</th>
              <th className="hidden px-3 py-2 md:table-cell">Process</th>
            </tr>
          </thead>
          <tbody>
            {shown.length === 0 ? (
              <tr>
                <td colSpan={5} className="px-3 py-6 text-center text-tertiary">
                  No connections found
                </td>
              </tr>
            ) : (
              shown.map((c, i) => (
                <tr key={i} className="border-b border-default last:border-0">
                  <td className="px-3 py-1.5 font-mono">{c.protocol}</td>
                  <td className="px-3 py-1.5 font-mono">{c.local_address}</td>
                  <td className="px-3 py-1.5 font-mono">{c.remote_address}</td>
                  <td className="px-3 py-1.5" style={{ color: connectionStateColor(c.state) }}>
                    {c.state}
                  </td>
                  <td className="hidden max-w-64 truncate px-3 py-1.5 md:table-cell" title={c.process}>
                    {c.process}
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}
