import { useEffect, useRef, useState } from "react";
import { shell } from "../../../lib/bridge";
import type { SshKeyPair } from "../../../lib/contract/records";
import { toast } from "../../../store/appStore";

export type Which = "private" | "public";
const WHICH: Record<Which, { word: string; suffix: string; extension: string }> = {
  private: { word: "Private", suffix: "", extension: "" },
  public: { word: "Public", suffix: ".pub", extension: "pub" },
};

// The file name ssh itself looks for with a key of this type: id_rsa, id_ed25519, id_ecdsa.
export const keyFileName = (keyType: string, which: Which) => `id_${keyType.toLowerCase()}${WHICH[which].suffix}`;

// Copying a generated key to the clipboard (its button then says so for two seconds) or saving it to a file.
export function useKeyExport(pair: SshKeyPair) {
  const [copied, setCopied] = useState<Record<Which, boolean>>({ private: false, public: false });
  const timers = useRef<number[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const keyText = (which: Which) => (which === "private" ? pair.privateKey : pair.publicKey);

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
        defaultPath: keyFileName(pair.keyType, which),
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

  return { copied, copy, download };
}
