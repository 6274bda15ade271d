import { Check, Copy, Download, Eye, EyeOff, Fingerprint, Key } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../../../components/ui";
import { Field } from "../../../components/Field";
import { tools } from "../../../lib/api/tools";
import { shell } from "../../../lib/bridge";
import type { SshKeyPair } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { toast } from "../../../store/appStore";
import { passphraseStrength } from "./rules";
import { useStatusColor } from "./useStatusColor";

const KEY_TYPES = [
  { value: "rsa", label: "RSA (Recommended)", hint: "RSA is widely supported and secure" },
  { value: "ed25519", label: "ED25519 (Modern)", hint: "ED25519 is faster and more secure than RSA" },
  { value: "ecdsa", label: "ECDSA", hint: "ECDSA offers good security with smaller keys" },
];
const KEY_SIZES = [
  { value: 2048, label: "2048 bits" },
  { value: 3072, label: "3072 bits" },
  { value: 4096, label: "4096 bits (Recommended)" },
];

type Which = "private" | "public";
const WHICH: Record<Which, { word: string; suffix: string; extension: string }> = {
  private: { word: "Private", suffix: "", extension: "" },
  public: { word: "Public", suffix: ".pub", extension: "pub" },
};

// The file name ssh itself looks for with a key of this type: id_rsa, id_ed25519, id_ecdsa.
export const keyFileName = (keyType: string, which: Which) => `id_${keyType.toLowerCase()}${WHICH[which].suffix}`;

export function SshKeyGenTab() {
  const color = useStatusColor();
  const [options, setOptions] = useState({ keyType: "rsa", keySize: 4096, comment: "", passphrase: "" });
  const [confirm, setConfirm] = useState("");
  const [show, setShow] = useState(false);
  const [busy, setBusy] = useState(false);
  const [pair, setPair] = useState<SshKeyPair | null>(null);
  const [copied, setCopied] = useState<Record<Which, boolean>>({ private: false, public: false });
  const timers = useRef<number[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const mismatch = confirm !== "" && confirm !== options.passphrase;
  const strength = passphraseStrength(options.passphrase);

  const generate = async () => {
    // A confirmation left behind by a passphrase since cleared is hidden, and must not block a key without one.
    if (options.passphrase !== "" && options.passphrase !== confirm) return toast("error", "Passphrases do not match");
    setBusy(true);
    try {
      // The last chosen size goes with every key type; the core uses it for RSA only.
      setPair(await tools.generateSshKey(options));
      toast("success", "SSH key pair generated successfully");
      setConfirm("");
    } catch (error) {
      const text = errorText(error);
      toast(
        "error",
        text.includes("ssh-keygen")
          ? "ssh-keygen not found. Please install OpenSSH tools."
          : `Failed to generate SSH key: ${text}`,
      );
    } finally {
      setBusy(false);
    }
  };

  const keyText = (which: Which) => (which === "private" ? pair?.privateKey : pair?.publicKey) ?? "";

  const copy = async (which: Which) => {
    try {
      await shell.clipboard.writeText(keyText(which));
      setCopied((c) => ({ ...c, [which]: true }));
      timers.current.push(window.setTimeout(() => setCopied((c) => ({ ...c, [which]: false })), 2000));
      toast("success", `${WHICH[which].word} key copied to clipboard`);
    } catch {
      toast("error", "Failed to copy to clipboard");
    }
  };

  const download = async (which: Which) => {
    const { word, extension } = WHICH[which];
    try {
      const path = await shell.dialog.save({
        defaultPath: keyFileName(pair?.keyType ?? options.keyType, which),
        filters: [{ name: "SSH Key", extensions: [extension] }],
      });
      if (!path) return;
      // The host writes the file owner-only (0600), as ssh requires of a private key.
      await shell.fs.writeTextFile(path, keyText(which));
      toast("success", `${word} key saved successfully`);
    } catch {
      toast("error", "Failed to save file");
    }
  };

  const keyButtons = (which: Which) => (
    <div className="flex gap-2">
      <button
        type="button"
        className={secondaryButton}
        onClick={() => void copy(which)}
        aria-label={`Copy ${which} key`}
      >
        {copied[which] ? <Check size={14} style={{ color: color("success") }} /> : <Copy size={14} />}{" "}
        {copied[which] ? "Copied!" : "Copy"}
      </button>
      <button
        type="button"
        className={secondaryButton}
        onClick={() => void download(which)}
        aria-label={`Download ${which} key`}
      >
        <Download size={14} /> Download
      </button>
    </div>
  );

  const hint = KEY_TYPES.find((t) => t.value === options.keyType)?.hint;
  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4">
      <section className="flex flex-col gap-3 rounded-lg border border-default bg-primary p-4">
        <h3 className="font-semibold">Key Configuration</h3>
        <div>
          <label htmlFor="keygen-type" className={labelClass}>
            Key Type:
          </label>
          <select
            id="keygen-type"
            className={fieldClass}
            value={options.keyType}
            onChange={(e) => setOptions({ ...options, keyType: e.target.value })}
          >
            {KEY_TYPES.map((t) => (
              <option key={t.value} value={t.value}>
                {t.label}
              </option>
            ))}
          </select>
          <p className="mt-1 text-xs text-tertiary">{hint}</p>
        </div>
        {options.keyType === "rsa" && (
          <div>
            <label htmlFor="keygen-size" className={labelClass}>
              Key Size:
            </label>
            <select
              id="keygen-size"
              className={fieldClass}
              value={options.keySize}
              onChange={(e) => setOptions({ ...options, keySize: Number(e.target.value) })}
            >
              {KEY_SIZES.map((s) => (
                <option key={s.value} value={s.value}>
                  {s.label}
                </option>
              ))}
            </select>
          </div>
        )}
        <Field
          id="keygen-comment"
          label="Comment (optional):"
          value={options.comment}
          placeholder="user@hostname"
          onChange={(e) => setOptions({ ...options, comment: e.target.value })}
        />
        <div>
          <label htmlFor="keygen-passphrase" className={labelClass}>
            Passphrase (optional):
          </label>
          <div className="flex gap-2">
            <input
              id="keygen-passphrase"
              type={show ? "text" : "password"}
              className={fieldClass}
              value={options.passphrase}
              placeholder="Enter passphrase"
              autoComplete="new-password"
              onChange={(e) => setOptions({ ...options, passphrase: e.target.value })}
            />
            <button
              type="button"
              className={`${secondaryButton} px-3`}
              aria-label={show ? "Hide passphrase" : "Show passphrase"}
              onClick={() => setShow(!show)}
            >
              {show ? <EyeOff size={16} /> : <Eye size={16} />}
            </button>
          </div>
        </div>
        {options.passphrase !== "" && (
          <>
            <div className="flex items-center gap-3 text-sm">
              <span>Strength:</span>
              <span data-passphrase-strength style={{ color: color(strength.color) }}>
                {strength.label}
              </span>
              <div className="h-1.5 flex-1 rounded bg-tertiary">
                <div
                  className="h-full rounded"
                  style={{ width: `${strength.percent}%`, background: color(strength.color) }}
                />
              </div>
            </div>
            <Field
              id="keygen-confirm"
              label="Confirm Passphrase:"
              type={show ? "text" : "password"}
              value={confirm}
              placeholder="Confirm passphrase"
              autoComplete="new-password"
              style={mismatch ? { borderColor: color("error") } : undefined}
              onChange={(e) => setConfirm(e.target.value)}
            >
              {mismatch && (
                <p className="mt-1 text-xs" style={{ color: color("error") }}>
                  Passphrases do not match
                </p>
              )}
            </Field>
          </>
        )}
        <button type="button" className={primaryButton} disabled={busy} onClick={() => void generate()}>
          {busy ? "Generating..." : "Generate SSH Key Pair"}
        </button>
      </section>

      {pair && (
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
              <span className="ml-auto">{keyButtons("private")}</span>
            </div>
            <pre data-private-key className="max-h-60 overflow-auto rounded bg-secondary p-3 font-mono text-xs">
              {pair.privateKey}
            </pre>
          </div>
          <div className="rounded-lg border border-default bg-primary p-4">
            <div className="mb-2 flex items-center gap-2">
              <Key size={16} style={{ color: color("success") }} /> <span className="font-semibold">Public Key</span>
              <span className="ml-auto">{keyButtons("public")}</span>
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
      )}
    </div>
  );
}
