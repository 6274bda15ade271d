import { Check, Copy, Download, Fingerprint, Key } from "lucide-react";
import { secondaryButton } from "../../../components/ui";
import type { SshKeyPair } from "../../../lib/contract/records";
import { useKeyExport, type Which } from "./useKeyExport";
import { useStatusColor } from "./useStatusColor";

// The pair just made: the private key (marked to keep secure), the public key and the fingerprint.
export function GeneratedKeys({ pair }: { pair: SshKeyPair }) {
  const color = useStatusColor();
  const exporter = useKeyExport(pair);
  const buttons = (which: Which) => <KeyButtons which={which} exporter={exporter} />;
  return (
    <section className="flex flex-col gap-3" aria-label="Generated keys">
      <h3 className="font-semibold">Generated Keys</h3>
      <div className="rounded-lg border border-default bg-primary p-4">
        <div className="mb-2 flex items-center gap-2">
          <Key size={16} style={{ color: color("error") }} /> <span className="font-semibold">Private Key</span>
          <span
            className="rounded px-1.5 py-0.5 text-xs"
            style={{ color: color("error"), border: `1px solid ${color("error")}` }}
          >
            Keep Secure!
          </span>
          <span className="ml-auto">{buttons("private")}</span>
        </div>
        <pre data-private-key className="max-h-60 overflow-auto rounded bg-secondary p-3 font-mono text-xs">
          {pair.privateKey}
        </pre>
      </div>
      <div className="rounded-lg border border-default bg-primary p-4">
        <div className="mb-2 flex items-center gap-2">
          <Key size={16} style={{ color: color("success") }} /> <span className="font-semibold">Public Key</span>
          <span className="ml-auto">{buttons("public")}</span>
        </div>
        <pre data-public-key className="whitespace-pre-wrap break-all rounded bg-secondary p-3 font-mono text-xs">
          {pair.publicKey}
        </pre>
      </div>
      <div className="rounded-lg border border-default bg-primary p-4">
        <div className="mb-2 font-semibold">
          <Fingerprint size={14} className="mr-1 inline-block align-[-2px]" aria-hidden />
          Fingerprint
        </div>
        <pre data-fingerprint className="whitespace-pre-wrap break-all rounded bg-secondary p-3 font-mono text-xs">
          {pair.fingerprint}
        </pre>
      </div>
    </section>
  );
}

function KeyButtons({ which, exporter }: { which: Which; exporter: ReturnType<typeof useKeyExport> }) {
  const color = useStatusColor();
  const copied = exporter.copied[which];
  return (
    <div className="flex gap-2">
      <button
        type="button"
        className={secondaryButton}
        onClick={() => void exporter.copy(which)}
        aria-label={`Copy ${which} key`}
      >
        {copied ? <Check size={14} style={{ color: color("success") }} /> : <Copy size={14} />}{" "}
        {copied ? "Copied!" : "Copy"}
      </button>
      <button
        type="button"
        className={secondaryButton}
        onClick={() => void exporter.download(which)}
        aria-label={`Download ${which} key`}
      >
        <Download size={14} /> Download
      </button>
    </div>
  );
}
