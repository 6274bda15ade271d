import { fieldClass, labelClass } from "../../components/ui";
import type { ChangeDraft, RunDraft } from "./runDraft";
import type { ConfirmSettings } from "./useConfirmSettings";

interface Props {
  draft: RunDraft;
  change: ChangeDraft;
  envError: string | null;
  confirm: ConfirmSettings;
}

// How a run goes beside its command: its environment, sudo, its bounds, and when it is asked about first.
export function RunOptions({ draft, change, envError, confirm }: Props) {
  return (
    <div className="grid grid-cols-[1fr_auto] gap-3">
      <div>
        <label htmlFor="worker-env" className={labelClass}>
          Environment (NAME=value, one a line)
        </label>
        <textarea
          id="worker-env"
          rows={2}
          spellCheck={false}
          className={`${fieldClass} font-mono`}
          value={draft.envText}
          onChange={(e) => change("envText", e.target.value)}
        />
        {envError && <p className="text-xs text-red-500">{envError}</p>}
      </div>
      <div className="flex flex-col gap-1 text-sm">
        <RunBounds draft={draft} change={change} />
        <AskBounds confirm={confirm} />
      </div>
    </div>
  );
}

function RunBounds({ draft, change }: { draft: RunDraft; change: ChangeDraft }) {
  return (
    <>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={draft.sudo} onChange={(e) => change("sudo", e.target.checked)} /> Run with sudo
      </label>
      <label className="flex items-center gap-2">
        Time-out per host (s, 0: none)
        <input
          aria-label="Time-out per host"
          type="number"
          min={0}
          className="input w-20 px-2 py-1"
          value={draft.timeoutSeconds}
          onChange={(e) => change("timeoutSeconds", Math.max(0, Number(e.target.value)))}
        />
      </label>
      <label className="flex items-center gap-2">
        Hosts at once
        <input
          aria-label="Hosts at once"
          type="number"
          min={1}
          max={256}
          className="input w-20 px-2 py-1"
          value={draft.concurrency}
          onChange={(e) => change("concurrency", Math.min(256, Math.max(1, Number(e.target.value))))}
        />
      </label>
    </>
  );
}

function AskBounds({ confirm }: { confirm: ConfirmSettings }) {
  return (
    <>
      <label className="flex items-center gap-2">
        Ask before more than
        <input
          aria-label="Ask before more hosts than"
          type="number"
          min={0}
          className="input w-20 px-2 py-1"
          value={confirm.above}
          onChange={(e) => confirm.typeAbove(e.target.value)}
        />
        hosts
      </label>
      <label className="flex items-center gap-2">
        and before hosts labelled
        <input
          aria-label="Ask before hosts labelled"
          className="input w-28 px-2 py-1"
          placeholder="PROD, LIVE"
          value={confirm.labels}
          onChange={(e) => confirm.typeLabels(e.target.value)}
        />
      </label>
    </>
  );
}
