import { Archive, ClipboardPaste, Folder, FolderOpen, KeyRound, Loader2, LockOpen, X } from "lucide-react";
import { useState } from "react";
import { primaryButton, secondaryButton } from "../../components/ui";
import { archive } from "../../lib/api/archive";
import { shell, type OpenDialogOptions } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { Card, DoneCard, PathField } from "./Card";
import { CONTAINER_FILTER, pickedPaths } from "./paths";

export function DecryptTab() {
  const [container, setContainer] = useState("");
  const [output, setOutput] = useState("");
  const [recoveryKey, setRecoveryKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);

  const pick = (options: OpenDialogOptions, set: (path: string) => void) => async () => {
    try {
      const [path] = pickedPaths(await shell.dialog.open(options));
      if (path) set(path);
    } catch (error) {
      toast("error", `Failed to open dialog: ${errorText(error)}`);
    }
  };

  const paste = async () => {
    try {
      setRecoveryKey((await shell.clipboard.readText()) ?? "");
    } catch {
      toast("error", "Failed to read clipboard");
    }
  };

  const proceed = async () => {
    if (!container) return toast("error", "Please select an archive to decrypt");
    if (!recoveryKey) return toast("error", "Please enter the recovery key");
    setBusy(true);
    setDone(false);
    try {
      // The key goes as typed: the core reads it with or without dashes, in either case.
      await archive.open(container, output === "" ? null : output, recoveryKey);
      setDone(true);
      toast("success", "Decryption complete!");
    } catch (error) {
      toast("error", `Decryption failed: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const clear = () => {
    setContainer("");
    setOutput("");
    setRecoveryKey("");
    setDone(false);
  };

  const iconOnly = `${secondaryButton} px-3`;
  return (
    <div className="flex flex-col gap-4">
      <Card title="Archive" icon={Archive}>
        <PathField id="arkseal-container" value={container} placeholder="Choose archive..." onChange={setContainer}
          button={<button type="button" aria-label="Choose container" className={iconOnly} onClick={pick({ filters: CONTAINER_FILTER }, setContainer)}><FolderOpen size={16} /></button>} />
      </Card>
      <Card title="Recovery Key" icon={KeyRound}>
        <PathField id="arkseal-key" value={recoveryKey} placeholder="Enter recovery key" onChange={setRecoveryKey}
          button={<button type="button" aria-label="Paste recovery key" className={iconOnly} onClick={() => void paste()}><ClipboardPaste size={16} /></button>} />
      </Card>
      <Card title="Extract To" icon={Folder}>
        <PathField id="arkseal-extract" value={output} placeholder="Extraction path (optional)" onChange={setOutput}
          button={<button type="button" aria-label="Choose extraction folder" className={iconOnly} onClick={pick({ directory: true }, setOutput)}><FolderOpen size={16} /></button>} />
      </Card>

      <div className="flex gap-3">
        <button type="button" className={`${primaryButton} flex-1`} disabled={busy} onClick={() => void proceed()}>
          {busy ? <Loader2 size={16} className="animate-spin" /> : <LockOpen size={16} />}
          {busy ? "Extracting..." : "Proceed"}
        </button>
        <button type="button" className={secondaryButton} disabled={busy} onClick={clear}>
          <X size={16} /> Clear
        </button>
      </div>

      {done && (
        <DoneCard label="Decryption result" title="Extraction Complete">
          <dl className="mt-3 text-sm">
            <dt className="text-xs font-semibold uppercase tracking-wide text-secondary">Extracted To</dt>
            <dd data-extracted-to className="mt-1 break-all font-mono">{output || "Same directory as source"}</dd>
          </dl>
        </DoneCard>
      )}
    </div>
  );
}
