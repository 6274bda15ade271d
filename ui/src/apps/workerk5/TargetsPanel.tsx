import { useEffect } from "react";
import type { WorkerTarget, WorkerTargets } from "../../lib/contract/records";
import { loadInventory } from "../../store/inventory";
import { useAppStore } from "../../store/appStore";
import { TargetPicker } from "./TargetPicker";

interface Props {
  value: WorkerTargets;
  onChange: (value: WorkerTargets) => void;
  resolved: { list: WorkerTarget[]; error: string | null };
}

// The servers, folders and labels a run goes to, and the hosts they come to with those it cannot reach.
export function TargetsPanel({ value, onChange, resolved }: Props) {
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  useEffect(() => void loadInventory(), []);
  const reachable = resolved.list.filter((t) => !t.unreachable).length;
  return (
    <aside className="flex min-h-0 flex-col gap-2">
      <h2 className="text-sm font-semibold">Targets</h2>
      <div className="min-h-0 flex-1 overflow-auto rounded border border-default p-2">
        <TargetPicker folders={folders} servers={servers} value={value} onChange={onChange} />
      </div>
      <div className="max-h-48 overflow-auto text-xs" aria-label="Chosen targets" data-worker-targets>
        {resolved.error && <p className="text-red-500">{resolved.error}</p>}
        {resolved.list.length > 0 && (
          <p className="mb-1 text-secondary">
            {resolved.list.length} servers, {reachable} reachable
          </p>
        )}
        <ul>
          {resolved.list.map((t) => (
            <li key={t.serverId} data-target={t.name} className={t.unreachable ? "text-red-500" : ""}>
              {t.name} <span className="text-tertiary">{t.host}</span>
              {t.label && <span className="ml-1 rounded bg-secondary px-1 text-xs">{t.label}</span>}
              {t.unreachable && <span>: cannot be reached ({t.unreachable})</span>}
            </li>
          ))}
        </ul>
      </div>
    </aside>
  );
}
