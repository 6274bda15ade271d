import { useState, type KeyboardEvent, type RefObject } from "react";
import { FileDown, FileInput, FolderPlus, Plus, Search } from "lucide-react";
import { shell } from "../../../lib/bridge";
import { isMac } from "../../../lib/platform";
import { SshConfigImportDialog } from "../SshConfigImportDialog";
import { ToolImportDialog } from "../ToolImportDialog";
import { LoginMethodDialog } from "../LoginMethodDialog";
import type { Server } from "../../../store/types";

interface TreeToolbarProps {
  searchBox: RefObject<HTMLInputElement | null>;
  query: string;
  onQuery: (query: string) => void;
  onSearchKey: (event: KeyboardEvent<HTMLInputElement>) => void;
  onAddServer: () => void;
  onAddFolder: () => void;
}

const sideButton =
  "flex items-center justify-center rounded-lg border border-default px-2 py-1.5 text-primary hover:bg-hover";

// The search over the tree, the buttons that add to it, and the imports from an SSH config or another tool.
export function TreeToolbar({ searchBox, query, onQuery, onSearchKey, onAddServer, onAddFolder }: TreeToolbarProps) {
  const [importingConfig, setImportingConfig] = useState(false);
  const [importPath, setImportPath] = useState<string | null>(null);
  const [withoutLogin, setWithoutLogin] = useState<Server[] | null>(null);
  const chooseImportFile = async () => {
    const picked = await shell.dialog.open({ multiple: false, title: "Import Sessions From Another Tool" });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (path) setImportPath(path);
  };
  return (
    <div className="space-y-2 p-3">
      <div className="relative">
        <Search size={14} className="pointer-events-none absolute top-1/2 left-2.5 -translate-y-1/2 text-tertiary" />
        <input
          ref={searchBox}
          type="search"
          aria-label="Search servers"
          placeholder={`Search servers... (${isMac() ? "⌘K" : "Ctrl+K"})`}
          value={query}
          spellCheck={false}
          onChange={(event) => onQuery(event.target.value)}
          onKeyDown={onSearchKey}
          className="input w-full py-1.5 pr-2 pl-8 text-sm"
        />
      </div>
      <div className="flex gap-2">
        <button
          type="button"
          title="Add Server"
          onClick={onAddServer}
          className="flex flex-1 items-center justify-center gap-1 rounded-lg bg-accent px-2 py-1.5 text-sm font-medium text-white hover:bg-accent-hover"
        >
          <Plus size={14} /> Server
        </button>
        <button
          type="button"
          title="Add Folder"
          onClick={onAddFolder}
          className="flex flex-1 items-center justify-center gap-1 rounded-lg border border-default px-2 py-1.5 text-sm font-medium text-primary hover:bg-hover"
        >
          <FolderPlus size={14} /> Folder
        </button>
        <button
          type="button"
          title="Import from SSH Config"
          aria-label="Import from SSH Config"
          onClick={() => setImportingConfig(true)}
          className={sideButton}
        >
          <FileDown size={14} />
        </button>
        <button
          type="button"
          title="Import from PuTTY, MobaXterm, SecureCRT, Remmina or CSV"
          aria-label="Import from Another Tool"
          onClick={() => void chooseImportFile()}
          className={sideButton}
        >
          <FileInput size={14} />
        </button>
      </div>
      {importingConfig && <SshConfigImportDialog onClose={() => setImportingConfig(false)} />}
      {importPath && (
        <ToolImportDialog path={importPath} onClose={() => setImportPath(null)} onWithoutLogin={setWithoutLogin} />
      )}
      {withoutLogin && (
        <LoginMethodDialog
          title="Login Method for the Imported Servers"
          servers={withoutLogin}
          onClose={() => setWithoutLogin(null)}
        />
      )}
    </div>
  );
}
