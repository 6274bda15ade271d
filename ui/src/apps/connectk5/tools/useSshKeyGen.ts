import { useState } from "react";
import { tools } from "../../../lib/api/tools";
import type { SshKeyPair } from "../../../lib/contract/records";
import { errorText } from "../../../lib/errors";
import { toast } from "../../../store/appStore";

export interface KeyGenOptions {
  keyType: string;
  keySize: number;
  comment: string;
  passphrase: string;
}

export type SetKeyGenOption = <K extends keyof KeyGenOptions>(key: K, value: KeyGenOptions[K]) => void;

// The key generator's form and the pair it made last; a passphrase must be typed twice alike.
export function useSshKeyGen() {
  const [options, setOptions] = useState<KeyGenOptions>({ keyType: "rsa", keySize: 4096, comment: "", passphrase: "" });
  const [confirm, setConfirm] = useState("");
  const [busy, setBusy] = useState(false);
  const [pair, setPair] = useState<SshKeyPair | null>(null);

  const set: SetKeyGenOption = (key, value) => setOptions((o) => ({ ...o, [key]: value }));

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

  const mismatch = confirm !== "" && confirm !== options.passphrase;
  return { options, set, confirm, setConfirm, mismatch, busy, pair, generate };
}
