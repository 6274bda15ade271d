import type { ToolImportHost } from "../../lib/contract/records";
import { ForwardingNote } from "./ImportDialogParts";

// The sessions of another tool's file, each noting when it is saved already or repeats an earlier one.
export function ToolImportHostTable({ hosts }: { hosts: ToolImportHost[] }) {
  return (
    <table className="w-full text-left text-xs" aria-label="Sessions to import">
      <thead className="text-tertiary">
        <tr>
          <th className="py-1">Name</th>
          <th>Host</th>
          <th>Port</th>
          <th>User</th>
          <th>Folder</th>
          <th>Login</th>
        </tr>
      </thead>
      <tbody>
        {hosts.map((h, i) => (
          <tr key={i} data-host={h.name} className="border-t border-default text-primary">
            <td className="py-1 font-medium">
              {h.name}
              {h.savedAs !== null && (
                <div className="text-[11px] font-normal text-tertiary">
                  already saved as “{h.savedAs}” (same host, port and user)
                </div>
              )}
              {h.savedAs === null && h.repeats !== null && (
                <div className="text-[11px] font-normal text-tertiary">
                  same host, port and user as “{h.repeats}” above
                </div>
              )}
              <ForwardingNote host={h} />
            </td>
            <td>{h.host}</td>
            <td>{h.port}</td>
            <td>{h.user ?? <span className="text-tertiary">asked at connect</span>}</td>
            <td>{h.folder}</td>
            <td className="max-w-[10rem] truncate font-mono" title={h.keyFile ?? ""}>
              {h.keyFile ?? (h.password ? "password (imported)" : "password")}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
