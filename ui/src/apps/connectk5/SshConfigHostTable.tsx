import type { SshConfigHost } from "../../lib/contract/records";
import { ForwardingNote } from "./ImportDialogParts";

// The Host entries of ~/.ssh/config, each with its box; a saved or refused host cannot be chosen.
export function SshConfigHostTable({
  hosts,
  chosen,
  onToggle,
}: {
  hosts: SshConfigHost[];
  chosen: Set<string>;
  onToggle: (alias: string) => void;
}) {
  return (
    <table className="w-full text-left text-xs" aria-label="SSH config hosts">
      <thead className="text-tertiary">
        <tr>
          <th className="py-1" />
          <th>Host</th>
          <th>HostName</th>
          <th>User</th>
          <th>Port</th>
          <th>IdentityFile</th>
          <th>ProxyJump</th>
        </tr>
      </thead>
      <tbody>
        {hosts.map((h) => (
          <tr key={h.alias} data-host={h.alias} className="border-t border-default text-primary">
            <td className="py-1 pr-2">
              <input
                type="checkbox"
                aria-label={`Import ${h.alias}`}
                disabled={h.saved || h.refusal !== null}
                checked={!h.saved && !h.refusal && chosen.has(h.alias)}
                onChange={() => onToggle(h.alias)}
              />
            </td>
            <td className="font-medium">
              {h.alias}
              {h.saved && <span className="ml-1 text-tertiary">(saved)</span>}
              {h.savedAs !== null && (
                <div className="text-[11px] font-normal text-tertiary">
                  same address, port, user, key and route as “{h.savedAs}”
                </div>
              )}
              <ForwardingNote host={h} />
              {h.refusal && <div className="text-[11px] font-normal text-amber-600">Not imported: {h.refusal}</div>}
            </td>
            <td>{h.hostName}</td>
            <td>{h.user ?? ""}</td>
            <td>{h.port}</td>
            <td className="max-w-[10rem] truncate font-mono" title={h.identityFile ?? ""}>
              {h.identityFile ?? "agent"}
            </td>
            <td>{h.proxyJump ?? ""}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
