import { useEffect, useState } from "react";
import { folders as foldersApi, toolImport } from "../../lib/api/inventory";
import { shell } from "../../lib/bridge";
import type { Server, ToolImportHosts } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { inventoryStore } from "../../store/workspaces";
import { importedWithoutLogin, showImported } from "./importSummary";

// Reads another tool's file (or a folder of its sessions, once chosen) and imports what it holds; `fresh`
// counts the sessions not saved already nor repeated in the file.
export function useToolImport(first: string, onClose: () => void, onWithoutLogin?: (servers: Server[]) => void) {
  const [path, setPath] = useState(first);
  const [listing, setListing] = useState<ToolImportHosts | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    toolImport.hosts(path).then(
      (found) => live && setListing(found),
      (error) => live && setFailure(errorText(error)),
    );
    return () => {
      live = false;
    };
  }, [path]);

  // ~/.putty/sessions or a folder of .remmina files: every session in it.
  const chooseFolder = async () => {
    const picked = await shell.dialog.open({ directory: true, multiple: false, title: "Choose a Folder of Sessions" });
    const folder = Array.isArray(picked) ? picked[0] : picked;
    if (!folder) return;
    setListing(null);
    setFailure(null);
    setPath(folder);
  };

  const fresh = listing ? listing.hosts.filter((h) => h.savedAs === null && h.repeats === null).length : 0;

  const runImport = async () => {
    if (!listing || fresh === 0 || busy) return;
    setBusy(true);
    try {
      const result = await toolImport.importAll(listing.path);
      inventoryStore.setFolders(await foldersApi.list());
      showImported(result);
      onClose();
      const bare = importedWithoutLogin(result.imported, listing.hosts);
      if (bare.length > 0) onWithoutLogin?.(bare);
    } catch (error) {
      toast("error", `Failed to import from ${listing.tool}: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return { path, listing, failure, busy, fresh, chooseFolder, runImport };
}
