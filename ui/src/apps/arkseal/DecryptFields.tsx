import { Archive, ClipboardPaste, Folder, FolderOpen, KeyRound } from "lucide-react";
import { secondaryButton } from "../../components/ui";
import { shell } from "../../lib/bridge";
import { toast } from "../../store/appStore";
import { Card, PathField } from "./Card";
import { CONTAINER_FILTER } from "./paths";
import { pickPaths } from "./pickPaths";
import type { DecryptFieldValues } from "./useDecrypt";

const iconOnly = `${secondaryButton} px-3`;

// The archive, its recovery key and where it opens.
export function DecryptFields({ fields }: { fields: DecryptFieldValues }) {
  const { container, setContainer, output, setOutput, recoveryKey, setRecoveryKey } = fields;

  const pickContainer = async () => {
    const [path] = await pickPaths({ filters: CONTAINER_FILTER });
    if (path) setContainer(path);
  };
  const pickFolder = async () => {
    const [path] = await pickPaths({ directory: true });
    if (path) setOutput(path);
  };
  const paste = async () => {
    try {
      setRecoveryKey((await shell.clipboard.readText()) ?? "");
    } catch {
      toast("error", "Failed to read clipboard");
    }
  };

  return (
    <>
      <Card title="Archive" icon={Archive}>
        <PathField
          id="arkseal-container"
          value={container}
          placeholder="Choose archive..."
          onChange={setContainer}
          button={
            <button
              type="button"
              aria-label="Choose container"
              className={iconOnly}
              onClick={() => void pickContainer()}
            >
              <FolderOpen size={16} />
            </button>
          }
        />
      </Card>
      <Card title="Recovery Key" icon={KeyRound}>
        <PathField
          id="arkseal-key"
          value={recoveryKey}
          placeholder="Enter recovery key"
          onChange={setRecoveryKey}
          button={
            <button type="button" aria-label="Paste recovery key" className={iconOnly} onClick={() => void paste()}>
              <ClipboardPaste size={16} />
            </button>
          }
        />
      </Card>
      <Card title="Extract To" icon={Folder}>
        <PathField
          id="arkseal-extract"
          value={output}
          placeholder="Extraction path (optional)"
          onChange={setOutput}
          button={
            <button
              type="button"
              aria-label="Choose extraction folder"
              className={iconOnly}
              onClick={() => void pickFolder()}
            >
              <FolderOpen size={16} />
            </button>
          }
        />
      </Card>
    </>
  );
}
