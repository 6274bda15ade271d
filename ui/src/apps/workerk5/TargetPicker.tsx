import { ChevronDown, ChevronRight, Folder as FolderIcon, Server as ServerIcon, Tag } from "lucide-react";
import { useState } from "react";
import type { Folder, Server, WorkerTargets } from "../../lib/contract/records";
import { effectiveMarks } from "../../lib/serverMarks";
import { childFolders, childServers } from "../../lib/serverTree";

interface Props {
  folders: Folder[];
  servers: Server[];
  value: WorkerTargets;
  onChange: (value: WorkerTargets) => void;
}

function toggled(list: string[], id: string): string[] {
  return list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
}

// The labels servers show (their own, else a folder's), each once in any case, with how many show it.
export function shownLabels(servers: Server[], folders: Folder[]): { label: string; count: number }[] {
  const byKey = new Map<string, { label: string; count: number }>();
  for (const server of servers) {
    const label = effectiveMarks(server, folders).label;
    if (!label) continue;
    const entry = byKey.get(label.toLowerCase()) ?? { label, count: 0 };
    entry.count += 1;
    byKey.set(label.toLowerCase(), entry);
  }
  return [...byKey.values()].sort((a, b) => a.label.localeCompare(b.label));
}

// The server tree with a box for each folder (all of it, sub-folders too) and each server.
export function TargetPicker({ folders, servers, value, onChange }: Props) {
  const [open, setOpen] = useState<Set<string>>(new Set());
  const rows = (parentId: string | null, depth: number): React.ReactNode[] => [
    ...childFolders(folders, parentId).map((folder) => (
      <li key={folder.id}>
        <div className="flex items-center gap-1.5 py-0.5" style={{ paddingLeft: depth * 16 }}>
          <button
            type="button"
            aria-label={open.has(folder.id) ? `Collapse ${folder.name}` : `Expand ${folder.name}`}
            className="text-tertiary"
            onClick={() => setOpen((s) => new Set(toggled([...s], folder.id)))}
          >
            {open.has(folder.id) ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
          </button>
          <label className="flex items-center gap-1.5 text-sm">
            <input
              type="checkbox"
              data-target-folder={folder.name}
              checked={value.folderIds.includes(folder.id)}
              onChange={() => onChange({ ...value, folderIds: toggled(value.folderIds, folder.id) })}
            />
            <FolderIcon size={14} className="text-accent" />
            {folder.name}
          </label>
        </div>
        {open.has(folder.id) && <ul>{rows(folder.id, depth + 1)}</ul>}
      </li>
    )),
    ...childServers(servers, parentId).map((server) => (
      <li key={server.id} className="py-0.5" style={{ paddingLeft: depth * 16 + 20 }}>
        <label className="flex items-center gap-1.5 text-sm">
          <input
            type="checkbox"
            data-target-server={server.name}
            checked={value.serverIds.includes(server.id)}
            onChange={() => onChange({ ...value, serverIds: toggled(value.serverIds, server.id) })}
          />
          <ServerIcon size={14} className="text-secondary" />
          {server.name}
          <span className="text-xs text-tertiary">{server.host}</span>
        </label>
      </li>
    )),
  ];
  const labels = shownLabels(servers, folders);
  return (
    <>
      {labels.length > 0 && (
        <ul aria-label="Labels" className="mb-2 border-b border-default pb-2">
          {labels.map(({ label, count }) => (
            <li key={label} className="py-0.5">
              <label className="flex items-center gap-1.5 text-sm">
                <input
                  type="checkbox"
                  data-target-label={label}
                  checked={value.labels.some((l) => l.toLowerCase() === label.toLowerCase())}
                  onChange={() =>
                    onChange({
                      ...value,
                      labels: value.labels.some((l) => l.toLowerCase() === label.toLowerCase())
                        ? value.labels.filter((l) => l.toLowerCase() !== label.toLowerCase())
                        : [...value.labels, label],
                    })
                  }
                />
                <Tag size={14} className="text-secondary" />
                label {label}
                <span className="text-xs text-tertiary">{count}</span>
              </label>
            </li>
          ))}
        </ul>
      )}
      <ul aria-label="Targets" className="min-h-0 overflow-auto">
        {rows(null, 0)}
      </ul>
    </>
  );
}
