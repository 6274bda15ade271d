import { Box, File, Folder, Loader2, Lock, Save, Trash2 } from "lucide-react";
import { primaryButton, secondaryButton } from "../../components/ui";
import { Card } from "./Card";
import { PathCard } from "./PathCard";
import { RecoveryKeyCard } from "./RecoveryKeyCard";
import { SelectedItemsCard } from "./SelectedItemsCard";
import { useEncrypt } from "./useEncrypt";

const pickArea =
  "flex flex-1 flex-col items-center gap-2 rounded-lg border border-dashed border-default p-5 text-sm text-secondary transition hover:border-accent hover:text-accent";

export function EncryptTab() {
  const { sources, removeSource, output, setOutput, busy, recoveryKey, add, chooseOutput, proceed, clear } =
    useEncrypt();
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

      {sources.length > 0 && <SelectedItemsCard sources={sources} onRemove={removeSource} />}

      <PathCard
        title="Output File"
        icon={Folder}
        id="arkseal-output"
        value={output}
        placeholder="Output path (e.g. archive.enc.k5)"
        onChange={setOutput}
        action={{ label: "Choose output file", icon: Save, run: chooseOutput }}
      />

      <div className="flex gap-3">
        <button type="button" className={`${primaryButton} flex-1`} disabled={busy} onClick={() => void proceed()}>
          {busy ? <Loader2 size={16} className="animate-spin" /> : <Lock size={16} />}
          {busy ? "Processing..." : "Proceed Encryption"}
        </button>
        <button type="button" className={secondaryButton} disabled={busy} onClick={clear}>
          <Trash2 size={16} /> Clear
        </button>
      </div>

      {recoveryKey !== null && <RecoveryKeyCard recoveryKey={recoveryKey} />}
    </div>
  );
}
