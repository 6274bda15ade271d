import { useState } from "react";
import { Modal } from "../../../components/Modal";
import { ErrorBox, primaryButton, secondaryButton } from "../../../components/ui";
import { errorText } from "../../../lib/errors";
import { parseQuickConnect, QUICK_CONNECT_HINT } from "../../../lib/quickConnect";
import { quickConnect } from "../../../store/quickConnect";
import type { X11Forwarding } from "../../../store/types";
import { X11ForwardingChoice } from "../X11ForwardingChoice";

const field = "mt-0.5 w-full rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary";

// Connects to a host that is not saved: "user@host", "user@host:port", an ssh:// address or a pasted ssh
// command line. Options we cannot apply are named, never silently dropped.
export function QuickConnectDialog({ initial = "", onClose }: { initial?: string; onClose: () => void }) {
  const [text, setText] = useState(initial);
  const [user, setUser] = useState("");
  const [password, setPassword] = useState("");
  // The user's X11 choice; until made, what the command line says (-X, -Y).
  const [x11, setX11] = useState<X11Forwarding | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const parsed = text.trim() ? parseQuickConnect(text) : null;
  const target = parsed?.ok ? parsed.target : null;
  const username = target?.username ?? user.trim();
  const x11Forwarding = x11 ?? target?.x11Forwarding ?? "off";

  const connect = async () => {
    if (!target || !username) return;
    setBusy(true);
    setError(null);
    try {
      await quickConnect({ ...target, x11Forwarding }, username, password);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };

  return (
    <Modal onClose={onClose} labelledBy="quick-title" className="w-[34rem] max-w-[90vw]" dismissable={!busy}>
      <form
        className="space-y-3 p-5"
        onSubmit={(event) => {
          event.preventDefault();
          void connect();
        }}
      >
        <h2 id="quick-title" className="text-lg font-semibold text-primary">
          Quick Connect
        </h2>
        <label className="block text-sm text-secondary">
          Host
          <input
            id="quick-connect-target"
            data-autofocus=""
            className={`${field} font-mono`}
            placeholder="user@host, user@host:port, ssh://… or an ssh command line"
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
        {parsed && !parsed.ok && <p className="text-xs text-red-500">{parsed.error}</p>}
        {!parsed && <p className="text-xs text-tertiary">{QUICK_CONNECT_HINT}</p>}
        {target && (
          <p className="text-xs text-secondary" data-quick-target>
            {target.username ?? "?"}@{target.host} port {target.port}
            {target.keyFile ? `, key ${target.keyFile}` : ""}
            {target.jump ? `, through ${target.jump}` : ""}
            {target.agentForwarding ? ", agent forwarding" : ""}
            {target.ignored.length > 0 && (
              <span className="block text-amber-600">Ignored: {target.ignored.join(", ")}</span>
            )}
          </p>
        )}
        {target && !target.username && (
          <label className="block text-sm text-secondary">
            User
            <input id="quick-connect-user" className={field} value={user} onChange={(e) => setUser(e.target.value)} />
          </label>
        )}
        {target && !target.keyFile && (
          <label className="block text-sm text-secondary">
            Password (empty: the SSH agent)
            <input
              id="quick-connect-password"
              type="password"
              autoComplete="off"
              className={field}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
        )}
        {target && (
          <label className="block text-sm text-secondary">
            X11 Forwarding
            <X11ForwardingChoice id="quick-connect-x11" value={x11Forwarding} onChange={setX11} className={field} />
          </label>
        )}
        {error && <ErrorBox message={error} />}
        <div className="flex justify-end gap-2">
          <button type="button" className={secondaryButton} onClick={onClose} disabled={busy}>
            Cancel
          </button>
          <button type="submit" className={primaryButton} disabled={busy || !target || !username}>
            {busy ? "Connecting..." : "Connect"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
