import { useEffect, useState } from "react";
import { FileDown, TriangleAlert } from "lucide-react";
import { Modal } from "../../components/Modal";
import { fieldClass, labelClass, primaryButton, secondaryButton } from "../../components/ui";
import { folders as foldersApi, sshConfig } from "../../lib/api/inventory";
import type { SshConfigHosts } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { folderOptionLabel, foldersInTreeOrder } from "../../lib/serverTree";
import { toast, useAppStore } from "../../store/appStore";
import { inventoryStore } from "../../store/workspaces";
import { ForwardingNote, ImportDialogHead, ImportReadState } from "./ImportDialogParts";
import { showImported } from "./importSummary";

const NEW_FOLDER = "__new__";
const NEW_FOLDER_NAME = "SSH config";

// Lists the Host entries of ~/.ssh/config and saves the chosen ones (with the jump hosts they name).
export function SshConfigImportDialog({ onClose }: { onClose: () => void }) {
  const folders = useAppStore((s) => s.folders);
  const [listing, setListing] = useState<SshConfigHosts | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [target, setTarget] = useState(NEW_FOLDER);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    sshConfig.hosts().then(
      (found) => {
        if (!live) return;
        setListing(found);
        setChosen(new Set(found.hosts.filter((h) => !h.saved && !h.refusal).map((h) => h.alias)));
      },
      (error) => live && setFailure(errorText(error)),
    );
    return () => {
      live = false;
    };
  }, []);

  const toggle = (alias: string) =>
    setChosen((current) => {
      const next = new Set(current);
      if (next.has(alias)) next.delete(alias);
      else next.add(alias);
      return next;
    });

  const folderId = async (): Promise<string | null> => {
    if (target !== NEW_FOLDER) return target || null;
    const existing = folders.find((f) => f.name === NEW_FOLDER_NAME && !f.parentId);
    if (existing) return existing.id;
    const created = await foldersApi.create(NEW_FOLDER_NAME, null);
    inventoryStore.addFolder(created);
    return created.id;
  };

  const runImport = async () => {
    if (!listing || chosen.size === 0 || busy) return;
    setBusy(true);
    try {
      const aliases = listing.hosts.filter((h) => chosen.has(h.alias)).map((h) => h.alias);
      const result = await sshConfig.importHosts(aliases, await folderId());
      showImported(result);
      onClose();
    } catch (error) {
      toast("error", `Failed to import from SSH config: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal onClose={onClose} dismissable={!busy} labelledBy="ssh-config-title" className="max-w-2xl">
      <div className="flex max-h-[90vh] flex-col">
        <ImportDialogHead
          icon={<FileDown size={20} className="text-accent" />}
          titleId="ssh-config-title"
          title="Import from SSH Config"
          source={listing?.path ?? "~/.ssh/config"}
        />
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-6 py-4">
          <ImportReadState failure={failure} read={listing !== null} />
          {listing && listing.hosts.length === 0 && <p className="text-sm text-tertiary">No Host entries found.</p>}
          {listing && listing.hosts.length > 0 && (
            <table className="w-full text-left text-xs" aria-label="SSH config hosts">
              <thead className="text-tertiary">
                <tr>
                  <th className="py-1" />
                  <th>Host</th>
                  <th>HostName</th>
                  <th>User</th>
                  <th>Port</th>
                  <th>IdentityFile</th>
                  <th>ProxyJump</th>
                </tr>
              </thead>
              <tbody>
                {listing.hosts.map((h) => (
                  <tr key={h.alias} data-host={h.alias} className="border-t border-default text-primary">
                    <td className="py-1 pr-2">
                      <input
                        type="checkbox"
                        aria-label={`Import ${h.alias}`}
                        disabled={h.saved || h.refusal !== null}
                        checked={!h.saved && !h.refusal && chosen.has(h.alias)}
                        onChange={() => toggle(h.alias)}
                      />
                    </td>
                    <td className="font-medium">
                      {h.alias}
                      {h.saved && <span className="ml-1 text-tertiary">(saved)</span>}
                      {h.savedAs !== null && (
                        <div className="text-[11px] font-normal text-tertiary">
                          same address, port, user, key and route as “{h.savedAs}”
                        </div>
                      )}
                      <ForwardingNote host={h} />
                      {h.refusal && (
                        <div className="text-[11px] font-normal text-amber-600">Not imported: {h.refusal}</div>
                      )}
                    </td>
                    <td>{h.hostName}</td>
                    <td>{h.user ?? ""}</td>
                    <td>{h.port}</td>
                    <td className="max-w-[10rem] truncate font-mono" title={h.identityFile ?? ""}>
                      {h.identityFile ?? "agent"}
                    </td>
                    <td>{h.proxyJump ?? ""}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {listing?.warnings.map((w) => (
            <p key={w} className="flex items-start gap-1.5 text-xs text-tertiary">
              <TriangleAlert size={12} className="mt-0.5 shrink-0 text-amber-500" /> {w}
            </p>
          ))}
          <div>
            <label htmlFor="ssh-config-folder" className={labelClass}>
              Into Folder
            </label>
            <select
              id="ssh-config-folder"
              value={target}
              onChange={(e) => setTarget(e.target.value)}
              className={`${fieldClass} whitespace-pre`}
            >
              <option value={NEW_FOLDER}>{NEW_FOLDER_NAME}</option>
              <option value="">No Folder (Root)</option>
              {foldersInTreeOrder(folders)
                .filter(({ folder }) => !(folder.name === NEW_FOLDER_NAME && !folder.parentId))
                .map(({ folder, depth }) => (
                  <option key={folder.id} value={folder.id}>
                    {folderOptionLabel(folder.name, depth)}
                  </option>
                ))}
            </select>
          </div>
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-3">
          <button type="button" onClick={onClose} className={secondaryButton}>
            Cancel
          </button>
          <button
            type="button"
            disabled={busy || !listing || chosen.size === 0}
            onClick={() => void runImport()}
            className={primaryButton}
          >
            Import {chosen.size > 0 ? `(${chosen.size})` : ""}
          </button>
        </div>
      </div>
    </Modal>
  );
}
