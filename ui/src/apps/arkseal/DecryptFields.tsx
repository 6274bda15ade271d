import { Archive, ClipboardPaste, Folder, FolderOpen, KeyRound } from "lucide-react";
import { shell } from "../../lib/bridge";
import { toast } from "../../store/appStore";
import { CONTAINER_FILTER } from "./paths";
import { PathCard } from "./PathCard";
import { pickPaths } from "./pickPaths";
import type { DecryptFieldValues } from "./useDecrypt";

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
      <PathCard
        title="Archive"
        icon={Archive}
        id="arkseal-container"
        value={container}
        placeholder="Choose archive..."
        onChange={setContainer}
        action={{ label: "Choose container", icon: FolderOpen, run: pickContainer }}
      />
      <PathCard
        title="Recovery Key"
        icon={KeyRound}
        id="arkseal-key"
        value={recoveryKey}
        placeholder="Enter recovery key"
        onChange={setRecoveryKey}
        action={{ label: "Paste recovery key", icon: ClipboardPaste, run: paste }}
      />
      <PathCard
        title="Extract To"
        icon={Folder}
        id="arkseal-extract"
        value={output}
        placeholder="Extraction path (optional)"
        onChange={setOutput}
        action={{ label: "Choose extraction folder", icon: FolderOpen, run: pickFolder }}
      />
    </>
  );
}
