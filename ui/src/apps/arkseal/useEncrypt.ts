import { useState } from "react";
import { archive } from "../../lib/api/archive";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { CONTAINER_FILTER } from "./paths";
import { pickPaths, pickSavePath } from "./pickPaths";

// The Encrypt tab's sources and output, its run and the recovery key the run answers.
export function useEncrypt() {
  const [sources, setSources] = useState<string[]>([]);
  const [output, setOutput] = useState("");
  const [busy, setBusy] = useState(false);
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);

  const add = async (directory: boolean) => {
    const picked = await pickPaths(
      directory ? { directory: true, multiple: false } : { multiple: true, directory: false },
      `Failed to open ${directory ? "folder" : "file"} dialog`,
    );
    if (picked.length) setSources((list) => [...list, ...picked]);
  };

  const chooseOutput = async () => {
    const path = await pickSavePath({ filters: CONTAINER_FILTER });
    if (path) setOutput(path);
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

  const clear = () => {
    setSources([]);
    setOutput("");
    setRecoveryKey(null);
  };

  return {
    sources,
    removeSource: (index: number) => setSources((list) => list.filter((_, i) => i !== index)),
    output,
    setOutput,
    busy,
    recoveryKey,
    add,
    chooseOutput,
    proceed,
    clear,
  };
}
