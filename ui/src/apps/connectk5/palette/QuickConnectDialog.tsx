import { Modal } from "../../../components/Modal";
import { ErrorBox, primaryButton, secondaryButton } from "../../../components/ui";
import { QUICK_CONNECT_HINT } from "../../../lib/quickConnect";
import { X11ForwardingChoice } from "../X11ForwardingChoice";
import { QuickTargetSummary } from "./QuickTargetSummary";
import { useQuickConnect } from "./useQuickConnect";

const field = "mt-0.5 w-full rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary";

// The fields a parsed target still leaves open: the user it names none of, the password unless it names a
// key, and X11 forwarding.
function TargetFields({ form }: { form: ReturnType<typeof useQuickConnect> }) {
  const { target, user, setUser, password, setPassword, x11Forwarding, setX11 } = form;
  if (!target) return null;
  return (
    <>
      {!target.username && (
        <label className="block text-sm text-secondary">
          User
          <input id="quick-connect-user" className={field} value={user} onChange={(e) => setUser(e.target.value)} />
        </label>
      )}
      {!target.keyFile && (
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
      <label className="block text-sm text-secondary">
        X11 Forwarding
        <X11ForwardingChoice id="quick-connect-x11" value={x11Forwarding} onChange={setX11} className={field} />
      </label>
    </>
  );
}

// Connects to a host that is not saved: "user@host", "user@host:port", an ssh:// address or a pasted ssh
// command line. Options we cannot apply are named, never silently dropped.
export function QuickConnectDialog({ initial = "", onClose }: { initial?: string; onClose: () => void }) {
  const form = useQuickConnect(initial, onClose);
  const { text, setText, parsed, target, busy, error } = form;
  return (
    <Modal onClose={onClose} labelledBy="quick-title" className="w-[34rem] max-w-[90vw]" dismissable={!busy}>
      <form
        className="space-y-3 p-5"
        onSubmit={(event) => {
          event.preventDefault();
          void form.connect();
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
        {target && <QuickTargetSummary target={target} />}
        <TargetFields form={form} />
        {error && <ErrorBox message={error} />}
        <div className="flex justify-end gap-2">
          <button type="button" className={secondaryButton} onClick={onClose} disabled={busy}>
            Cancel
          </button>
          <button type="submit" className={primaryButton} disabled={busy || !form.ready}>
            {busy ? "Connecting..." : "Connect"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
