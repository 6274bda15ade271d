import { useEffect, useRef, useState } from "react";
import { Eye, EyeOff, Info, X } from "lucide-react";
import { ConfirmMasterPasswordDialog } from "../../components/ConfirmMasterPasswordDialog";
import { Modal } from "../../components/Modal";
import { iconButton, secondaryButton } from "../../components/ui";
import { shell } from "../../lib/bridge";
import { servers } from "../../lib/api/inventory";
import { errorText } from "../../lib/errors";
import { connectionString } from "./serverForm";
import { toast } from "../../store/appStore";
import type { Server } from "../../store/types";

const PROTOCOL_LABEL: Record<string, string> = {
  ssh: "SSH (Secure)",
  ftp: "FTP (Unencrypted)",
  ftps: "FTPS (Secure)",
  telnet: "Telnet (Unencrypted)",
};

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-4 border-b border-default py-2 text-sm last:border-0">
      <span className="shrink-0 text-tertiary">{label}</span>
      <span className="min-w-0 text-right break-all whitespace-pre-wrap text-primary">{children}</span>
    </div>
  );
}

function CopyButton({ value }: { value: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <button
      type="button"
      className="rounded-md border border-default px-2 py-0.5 text-xs text-secondary hover:bg-hover"
      onClick={() => {
        // "Copied!" only once the clipboard has it.
        shell.clipboard.writeText(value).then(
          () => {
            setCopied(true);
            clearTimeout(timer.current);
            timer.current = setTimeout(() => setCopied(false), 2000);
          },
          () => toast("error", "Failed to copy to clipboard"),
        );
      }}
    >
      {copied ? "Copied!" : "Copy"}
    </button>
  );
}

// Read-only details; the stored secrets show only after the master password is confirmed again.
export function ServerInfoDialog({ server, onClose }: { server: Server; onClose: () => void }) {
  const [confirming, setConfirming] = useState(false);
  const [credentials, setCredentials] = useState<{ password?: string | null; privateKey?: string | null } | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const protocol = server.protocol ?? "ssh";

  const reveal = async () => {
    setConfirming(false);
    setLoading(true);
    setError("");
    try {
      setCredentials(await servers.credentials(server.id));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setLoading(false);
    }
  };

  return (
    <Modal onClose={onClose} labelledBy="server-info-title" className="max-w-lg">
      <div className="flex items-center gap-3 border-b border-default px-6 py-4">
        <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-accent-light text-accent">
          <Info size={20} />
        </div>
        <div className="flex-1">
          <h2 id="server-info-title" className="text-base font-semibold text-primary">
            Server Information
          </h2>
          <p className="text-xs text-tertiary">Connection details and configuration</p>
        </div>
        <button type="button" aria-label="Close" onClick={onClose} className={`${iconButton} h-8 w-8`}>
          <X size={18} />
        </button>
      </div>
      <div className="max-h-[70vh] overflow-y-auto px-6 py-4">
        <Row label="Server Name">{server.name}</Row>
        <Row label="Host">{server.host}</Row>
        <Row label="Port">{server.port}</Row>
        <Row label="Username">{server.username}</Row>
        <Row label="Protocol">{PROTOCOL_LABEL[protocol] ?? protocol}</Row>
        <Row label="Authentication">
          <span className="inline-flex items-center gap-2">
            {server.authType === "password" ? "Password" : "Private Key"}
            {credentials ? (
              <button
                type="button"
                title="Hide credentials"
                className="inline-flex items-center gap-1 rounded-md border border-default px-2 py-0.5 text-xs hover:bg-hover"
                onClick={() => {
                  setCredentials(null);
                  setError("");
                }}
              >
                <EyeOff size={12} /> Hide
              </button>
            ) : (
              <button
                type="button"
                title="Show credentials (requires master password)"
                disabled={loading}
                className="inline-flex items-center gap-1 rounded-md border border-default px-2 py-0.5 text-xs hover:bg-hover disabled:opacity-50"
                onClick={() => setConfirming(true)}
              >
                <Eye size={12} /> {loading ? "Loading..." : "Show"}
              </button>
            )}
          </span>
        </Row>
        {error && (
          <p role="alert" className="py-1 text-sm text-red-500">
            {error}
          </p>
        )}
        {credentials?.password && (
          <div className="py-2">
            <div className="mb-1 flex items-center justify-between text-sm text-tertiary">
              Password <CopyButton value={credentials.password} />
            </div>
            <code
              data-credential="password"
              className="block rounded-md bg-tertiary px-2 py-1 font-mono text-sm break-all whitespace-pre-wrap text-primary"
            >
              {credentials.password}
            </code>
          </div>
        )}
        {credentials?.privateKey && (
          <div className="py-2">
            <div className="mb-1 flex items-center justify-between text-sm text-tertiary">
              Private Key <CopyButton value={credentials.privateKey} />
            </div>
            <pre
              data-credential="privateKey"
              className="max-h-48 overflow-auto rounded-md bg-tertiary px-2 py-1 font-mono text-xs text-primary"
            >
              {credentials.privateKey}
            </pre>
          </div>
        )}
        {(protocol === "ftp" || protocol === "ftps") && (
          <Row label="Passive Mode">{server.usePassiveMode === true ? "Enabled" : "Disabled"}</Row>
        )}
        <Row label="Connection String">
          <code className="font-mono text-xs">{connectionString(server)}</code>
        </Row>
      </div>
      <div className="flex justify-end border-t border-default px-6 py-3">
        <button type="button" onClick={onClose} className={secondaryButton}>
          Close
        </button>
      </div>
      {confirming && (
        <ConfirmMasterPasswordDialog
          title="Confirm Master Password"
          message="Please enter your master password to view sensitive credentials (password or private key)."
          onConfirm={() => void reveal()}
          onCancel={() => setConfirming(false)}
        />
      )}
    </Modal>
  );
}
