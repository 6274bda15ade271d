import { useEffect, useState } from "react";
import { FileInput, TriangleAlert } from "lucide-react";
import { Modal } from "../../components/Modal";
import { primaryButton, secondaryButton } from "../../components/ui";
import { folders as foldersApi, toolImport } from "../../lib/api/inventory";
import { shell } from "../../lib/bridge";
import type { ToolImportHosts } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { inventoryStore } from "../../store/workspaces";
import { ForwardingNote, ImportDialogHead, ImportReadState } from "./ImportDialogParts";
import { showImported } from "./importSummary";

// Shows what a file of PuTTY, MobaXterm, SecureCRT, Remmina or a CSV holds, and imports it into the tool's
// folder; sessions saved already are listed but not imported again.
export function ToolImportDialog({ path: first, onClose }: { path: string; onClose: () => void }) {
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
    } catch (error) {
      toast("error", `Failed to import from ${listing.tool}: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="tool-import-title" className="max-w-3xl">
      <div className="flex max-h-[90vh] flex-col">
        <ImportDialogHead
          icon={<FileInput size={20} className="text-accent" />}
          titleId="tool-import-title"
          title={`Import From ${listing?.tool ?? "Another Tool"}`}
          source={path}
        />
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-6 py-4">
          <ImportReadState failure={failure} read={listing !== null} />
          {listing && (
            <p className="text-xs text-tertiary">
              {listing.carriesPasswords
                ? "Passwords in the file come along, stored encrypted."
                : `Passwords are not imported from ${listing.tool}: each server asks for its password when it connects.`}
            </p>
          )}
          {listing && listing.hosts.length === 0 && <p className="text-sm text-tertiary">No SSH sessions found.</p>}
          {listing && listing.hosts.length > 0 && (
            <table className="w-full text-left text-xs" aria-label="Sessions to import">
              <thead className="text-tertiary">
                <tr>
                  <th className="py-1">Name</th>
                  <th>Host</th>
                  <th>Port</th>
                  <th>User</th>
                  <th>Folder</th>
                  <th>Login</th>
                </tr>
              </thead>
              <tbody>
                {listing.hosts.map((h, i) => (
                  <tr key={i} data-host={h.name} className="border-t border-default text-primary">
                    <td className="py-1 font-medium">
                      {h.name}
                      {h.savedAs !== null && (
                        <div className="text-[11px] font-normal text-tertiary">
                          already saved as “{h.savedAs}” (same host, port and user)
                        </div>
                      )}
                      {h.savedAs === null && h.repeats !== null && (
                        <div className="text-[11px] font-normal text-tertiary">
                          same host, port and user as “{h.repeats}” above
                        </div>
                      )}
                      <ForwardingNote host={h} />
                    </td>
                    <td>{h.host}</td>
                    <td>{h.port}</td>
                    <td>{h.user ?? <span className="text-tertiary">asked at connect</span>}</td>
                    <td>{h.folder}</td>
                    <td className="max-w-[10rem] truncate font-mono" title={h.keyFile ?? ""}>
                      {h.keyFile ?? (h.password ? "password (imported)" : "password")}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {listing?.warnings.map((w, i) => (
            <p key={i} className="flex items-start gap-1.5 text-xs text-tertiary">
              <TriangleAlert size={12} className="mt-0.5 shrink-0 text-amber-500" /> {w}
            </p>
          ))}
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-3">
          <button
            type="button"
            disabled={busy}
            onClick={() => void chooseFolder()}
            className={`${secondaryButton} mr-auto`}
          >
            Choose Folder…
          </button>
          <button type="button" onClick={onClose} className={secondaryButton}>
            Cancel
          </button>
          <button
            type="button"
            disabled={busy || fresh === 0}
            onClick={() => void runImport()}
            className={primaryButton}
          >
            Import {fresh > 0 ? `(${fresh})` : ""}
          </button>
        </div>
      </div>
    </Modal>
  );
}
