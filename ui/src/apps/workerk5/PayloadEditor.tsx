import { useEffect, useState } from "react";
import { snippets, vaultCommands, vaultProjects } from "../../lib/api/vault";
import type { WorkerPayloadKind } from "../../lib/contract/records";
import { fieldClass, labelClass } from "../../components/ui";

interface Props {
  kind: WorkerPayloadKind;
  text: string;
  onKind: (kind: WorkerPayloadKind) => void;
  onText: (text: string) => void;
}

interface Stored {
  label: string;
  text: string;
}

// Snippets and the vault's commands, offered to fill the editor.
function useStoredCommands(): Stored[] {
  const [list, setList] = useState<Stored[]>([]);
  useEffect(() => {
    let live = true;
    void (async () => {
      const found: Stored[] = [];
      try {
        for (const s of await snippets.list()) found.push({ label: `Snippet: ${s.name}`, text: s.body });
        for (const p of await vaultProjects.list())
          for (const c of await vaultCommands.list(p.id))
            found.push({ label: `${p.name}: ${c.name}`, text: c.command });
      } catch {
        // A vault that cannot be read offers nothing here; its own app says why.
      }
      if (live) setList(found);
    })();
    return () => {
      live = false;
    };
  }, []);
  return list;
}

export function PayloadEditor({ kind, text, onKind, onText }: Props) {
  const stored = useStoredCommands();
  return (
    <div className="flex shrink-0 flex-col gap-2">
      <div className="flex items-center gap-3">
        <div role="radiogroup" aria-label="What to run" className="flex gap-3 text-sm">
          {(["command", "script"] as const).map((k) => (
            <label key={k} className="flex items-center gap-1">
              <input type="radio" name="worker-kind" checked={kind === k} onChange={() => onKind(k)} />
              {k === "command" ? "Command" : "Script"}
            </label>
          ))}
        </div>
        {stored.length > 0 && (
          <select
            aria-label="Insert a snippet or vault command"
            className="input ml-auto px-2 py-1 text-sm"
            value=""
            onChange={(e) => {
              const picked = stored[Number(e.target.value)];
              if (picked) {
                onKind("command");
                onText(picked.text);
              }
            }}
          >
            <option value="">Insert a snippet or vault command…</option>
            {stored.map((s, i) => (
              <option key={i} value={i}>
                {s.label}
              </option>
            ))}
          </select>
        )}
      </div>
      <label htmlFor="worker-text" className={labelClass}>
        {kind === "command" ? "Command (runs as typed, in each host's login shell)" : "Script (with its #! line)"}
      </label>
      <textarea
        id="worker-text"
        spellCheck={false}
        rows={4}
        className={`${fieldClass} min-h-24 font-mono`}
        value={text}
        placeholder={kind === "command" ? "df -h /" : "#!/bin/sh\nuptime\n"}
        onChange={(e) => onText(e.target.value)}
      />
    </div>
  );
}
