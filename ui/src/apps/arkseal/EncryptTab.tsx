import { Box, Copy, File, Folder, List, Loader2, Lock, Save, Trash2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { primaryButton, secondaryButton, iconButton } from "../../components/ui";
import { archive } from "../../lib/api/archive";
import { shell } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { Card, DoneCard, PathField } from "./Card";
import { baseName, CONTAINER_FILTER, pickedPaths } from "./paths";

export function EncryptTab() {
  const [sources, setSources] = useState<string[]>([]);
  const [output, setOutput] = useState("");
  const [busy, setBusy] = useState(false);
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);
  // The key shows below the form: brought into the window, whole, once it is there.
  const keyBox = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (recoveryKey !== null) keyBox.current?.scrollIntoView({ block: "center" });
  }, [recoveryKey]);

  const add = async (directory: boolean) => {
    try {
      const answer = await shell.dialog.open(
        directory ? { directory: true, multiple: false } : { multiple: true, directory: false },
      );
      const picked = pickedPaths(answer);
      if (picked.length) setSources((list) => [...list, ...picked]);
    } catch (error) {
      toast("error", `Failed to open ${directory ? "folder" : "file"} dialog: ${errorText(error)}`);
    }
  };

  const chooseOutput = async () => {
    try {
      const path = await shell.dialog.save({ filters: CONTAINER_FILTER });
      if (path) setOutput(path);
    } catch (error) {
      toast("error", `Failed to open dialog: ${errorText(error)}`);
    }
  };

  const proceed = async () => {
    if (sources.length === 0) {
      toast("error", "Please select files or folders to encrypt");
      return;
    }
    setBusy(true);
    setRecoveryKey(null);
    try {
      setRecoveryKey(await archive.seal(sources, output === "" ? null : output));
      toast("success", "Encryption complete!");
    } catch (error) {
      toast("error", `Encryption failed: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const copyKey = async () => {
    if (recoveryKey === null) return;
    try {
      await shell.clipboard.writeText(recoveryKey);
      toast("success", "Recovery key copied to clipboard");
    } catch {
      // The key stays on screen for another try.
    }
  };

  const clear = () => {
    setSources([]);
    setOutput("");
    setRecoveryKey(null);
  };

  const pickArea =
    "flex flex-1 flex-col items-center gap-2 rounded-lg border border-dashed border-default p-5 text-sm text-secondary transition hover:border-accent hover:text-accent";

  return (
    <div className="flex flex-col gap-4">
      <Card title="Source Files & Folders" icon={Box}>
        <div className="flex gap-3">
          <button type="button" className={pickArea} onClick={() => void add(false)}>
            <File size={22} /> Add Files
          </button>
          <button type="button" className={pickArea} onClick={() => void add(true)}>
            <Folder size={22} /> Add Folder
          </button>
        </div>
      </Card>

      {sources.length > 0 && (
        <Card title="Selected Items" icon={List} aside={`${sources.length} ${sources.length === 1 ? "Item" : "Items"}`}>
          <ul className="flex max-h-48 flex-col gap-1 overflow-auto" aria-label="Selected items">
            {sources.map((path, index) => (
              <li
                key={index}
                className="flex items-center gap-2 rounded-md px-2 py-1 text-sm hover:bg-hover"
                title={path}
              >
                <File size={14} className="shrink-0 text-tertiary" aria-hidden />
                <span className="min-w-0 flex-1 truncate">{baseName(path)}</span>
                <button
                  type="button"
                  aria-label={`Remove ${baseName(path)}`}
                  className={`${iconButton} h-6 w-6`}
                  onClick={() => setSources((list) => list.filter((_, i) => i !== index))}
                >
                  <X size={14} />
                </button>
              </li>
            ))}
          </ul>
        </Card>
      )}

      <Card title="Output File" icon={Folder}>
        <PathField
          id="arkseal-output"
          value={output}
          placeholder="Output path (e.g. archive.enc.k5)"
          onChange={setOutput}
          button={
            <button
              type="button"
              aria-label="Choose output file"
              className={`${secondaryButton} px-3`}
              onClick={() => void chooseOutput()}
            >
              <Save size={16} />
            </button>
          }
        />
      </Card>

      <div className="flex gap-3">
        <button type="button" className={`${primaryButton} flex-1`} disabled={busy} onClick={() => void proceed()}>
          {busy ? <Loader2 size={16} className="animate-spin" /> : <Lock size={16} />}
          {busy ? "Processing..." : "Proceed Encryption"}
        </button>
        <button type="button" className={secondaryButton} disabled={busy} onClick={clear}>
          <Trash2 size={16} /> Clear
        </button>
      </div>

      {recoveryKey !== null && (
        <DoneCard label="Encryption result" title="Encryption Complete">
          <p className="mt-3 text-xs font-semibold uppercase tracking-wide text-secondary">
            Recovery Key (SAVE THIS SECURELY!)
          </p>
          <div
            ref={keyBox}
            data-recovery-key
            className="mt-2 select-all break-all rounded-lg border border-default bg-secondary px-3 py-3 font-mono text-base text-accent"
          >
            {recoveryKey}
          </div>
          <button type="button" className={`${secondaryButton} mt-3`} onClick={() => void copyKey()}>
            <Copy size={16} /> Copy Key
          </button>
        </DoneCard>
      )}
    </div>
  );
}
