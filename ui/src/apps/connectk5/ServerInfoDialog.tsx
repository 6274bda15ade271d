import { Info, X } from "lucide-react";
import { ConfirmMasterPasswordDialog } from "../../components/ConfirmMasterPasswordDialog";
import { Modal } from "../../components/Modal";
import { iconButton, secondaryButton } from "../../components/ui";
import type { Server } from "../../store/types";
import { RevealButton, RevealedCredentials } from "./ServerCredentials";
import { connectionString } from "./serverForm";
import { serialTitle } from "./serialSettings";
import { useRevealedCredentials } from "./useRevealedCredentials";

const PROTOCOL_LABEL: Record<string, string> = {
  ssh: "SSH (Secure)",
  ftp: "FTP (Unencrypted)",
  ftps: "FTPS (Secure)",
  telnet: "Telnet (Unencrypted)",
  serial: "Serial line",
};

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-4 border-b border-default py-2 text-sm last:border-0">
      <span className="shrink-0 text-tertiary">{label}</span>
      <span className="min-w-0 text-right break-all whitespace-pre-wrap text-primary">{children}</span>
    </div>
  );
}

// A serial line's details: its device and line settings, in place of a network login.
function SerialRows({ line }: { line: NonNullable<Server["serial"]> }) {
  return (
    <>
      <Row label="Device">{line.device}</Row>
      <Row label="Line">
        {serialTitle(line).split(" ").slice(1).join(" ")}, flow control {line.flowControl}, Enter sends{" "}
        {line.enter.toUpperCase()}
      </Row>
    </>
  );
}

// Read-only details; the stored secrets show only after the master password is confirmed again.
export function ServerInfoDialog({ server, onClose }: { server: Server; onClose: () => void }) {
  const secrets = useRevealedCredentials(server.id);
  const protocol = server.protocol ?? "ssh";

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
        {server.serial ? (
          <SerialRows line={server.serial} />
        ) : (
          <>
            <Row label="Host">{server.host}</Row>
            <Row label="Port">{server.port}</Row>
            <Row label="Username">{server.username}</Row>
          </>
        )}
        <Row label="Protocol">{PROTOCOL_LABEL[protocol] ?? protocol}</Row>
        {!server.serial && (
          <Row label="Authentication">
            <span className="inline-flex items-center gap-2">
              {server.authType === "password" ? "Password" : "Private Key"}
              <RevealButton
                shown={Boolean(secrets.credentials)}
                loading={secrets.loading}
                onShow={secrets.ask}
                onHide={secrets.hide}
              />
            </span>
          </Row>
        )}
        {secrets.error && (
          <p role="alert" className="py-1 text-sm text-red-500">
            {secrets.error}
          </p>
        )}
        <RevealedCredentials credentials={secrets.credentials} />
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
      {secrets.confirming && (
        <ConfirmMasterPasswordDialog
          title="Confirm Master Password"
          message="Please enter your master password to view sensitive credentials (password or private key)."
          onConfirm={() => void secrets.reveal()}
          onCancel={secrets.cancel}
        />
      )}
    </Modal>
  );
}
