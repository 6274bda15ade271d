import { TriangleAlert } from "lucide-react";

// What the server form says of a telnet server in place of the SSH login: the warning that telnet carries
// everything in clear, and that the login is the server's own, typed in the terminal.
export function TelnetFields() {
  return (
    <div className="space-y-2" data-telnet-fields>
      <div
        role="alert"
        className="flex items-start gap-2 rounded-lg border border-amber-500/40 bg-amber-500/10 p-3 text-sm text-amber-700 dark:text-amber-300"
      >
        <TriangleAlert size={16} className="mt-0.5 shrink-0" aria-hidden />
        <p>
          Telnet sends everything in clear, passwords included: anyone on the network path can read them. Use it only
          for devices that offer nothing else, on a network you trust.
        </p>
      </div>
      <p className="text-xs text-tertiary">
        The login is the server&apos;s own: its terminal asks for the user name and password, and nothing is stored
        here. The user name above only names the session&apos;s log.
      </p>
    </div>
  );
}
