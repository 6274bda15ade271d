import { ArrowUp, Folder } from "lucide-react";
import { useState } from "react";
import { Modal } from "../../components/Modal";
import { primaryButton, secondaryButton } from "../../components/ui";
import { shell } from "../../lib/bridge";
import type { FileEntry } from "../../lib/contract/records";
import { useServerFolders } from "./useServerFolders";

// A server's login folder is "~"; SFTP takes it as "." and names what is in it "./name".
const shownPath = (path: string) => (path === "." ? "~" : path.startsWith("./") ? `~/${path.slice(2)}` : path);
const parentOf = (path: string) => {
  if (path === "/" || path === ".") return path === "/" ? "/" : "..";
  const cut = path.replace(/\/+$/, "").lastIndexOf("/");
  return cut <= 0 ? (path.startsWith("/") ? "/" : ".") : path.slice(0, cut);
};

// A folder of a saved server, chosen by walking its folders over a session of its own (not logged).
function ServerFolderPicker({
  serverId,
  onPick,
  onClose,
}: {
  serverId: string;
  onPick: (path: string) => void;
  onClose: () => void;
}) {
  const { session, path, setPath, folders, error } = useServerFolders(serverId);
  return (
    <Modal onClose={onClose} labelledBy="folder-picker-title" className="w-[32rem] max-w-[90vw]">
      <div className="space-y-3 p-5">
        <h2 id="folder-picker-title" className="text-lg font-semibold text-primary">
          Choose a folder
        </h2>
        <div className="flex items-center gap-2">
          <button
            type="button"
            className={secondaryButton}
            aria-label="Up a folder"
            onClick={() => setPath(parentOf(path))}
          >
            <ArrowUp size={14} />
          </button>
          <code className="min-w-0 flex-1 truncate text-sm" data-picker-path>
            {shownPath(path)}
          </code>
        </div>
        {error && <p className="text-sm text-red-500">{error}</p>}
        <FolderList folders={folders} connecting={!session && !error} onOpen={setPath} />
        <div className="flex justify-end gap-2">
          <button type="button" className={secondaryButton} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className={primaryButton}
            disabled={!session}
            onClick={() => {
              onPick(shownPath(path));
              onClose();
            }}
          >
            Choose this folder
          </button>
        </div>
      </div>
    </Modal>
  );
}

// The folders in the one shown, each opened with a press.
function FolderList({
  folders,
  connecting,
  onOpen,
}: {
  folders: FileEntry[];
  connecting: boolean;
  onOpen: (path: string) => void;
}) {
  return (
    <ul className="max-h-72 overflow-y-auto rounded border border-default text-sm" aria-label="Folders">
      {connecting && <li className="px-3 py-2 text-tertiary">Connecting…</li>}
      {folders.map((f) => (
        <li key={f.path}>
          <button
            type="button"
            data-picker-folder={f.name}
            className="flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-hover"
            onClick={() => onOpen(f.path)}
          >
            <Folder size={14} className="text-accent" /> {f.name}
          </button>
        </li>
      ))}
    </ul>
  );
}

// "Browse…" beside a folder field: this computer's folder dialog, or a server's folders.
export function BrowseButton({
  label,
  serverId,
  onPick,
}: {
  label: string;
  serverId: string | null;
  onPick: (path: string) => void;
}) {
  const [picking, setPicking] = useState(false);
  const browse = async () => {
    if (serverId) return setPicking(true);
    const chosen = await shell.dialog.open({ directory: true, title: `Choose the ${label.toLowerCase()} folder` });
    if (typeof chosen === "string") onPick(chosen);
  };
  return (
    <>
      <button
        type="button"
        className={secondaryButton}
        aria-label={`Browse for the ${label.toLowerCase()} folder`}
        onClick={() => void browse()}
      >
        Browse…
      </button>
      {picking && serverId && (
        <ServerFolderPicker serverId={serverId} onPick={onPick} onClose={() => setPicking(false)} />
      )}
    </>
  );
}
