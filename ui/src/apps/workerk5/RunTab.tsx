import { Play } from "lucide-react";
import { useEffect, useState } from "react";
import { worker } from "../../lib/api/worker";
import type { WorkerRunRequest, WorkerTarget, WorkerTargets } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { readKey, STORAGE_KEYS, writeKey } from "../../lib/storage";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { fieldClass, labelClass, primaryButton } from "../../components/ui";
import { loadInventory } from "../../store/inventory";
import { toast, useAppStore } from "../../store/appStore";
import { LiveRun } from "./LiveRun";
import { PayloadEditor } from "./PayloadEditor";
import { SudoPrompt } from "./SudoPrompt";
import { TargetPicker } from "./TargetPicker";
import {
  applyRunEvent,
  confirmAboveSetting,
  confirmLabelsSetting,
  followed,
  parseEnv,
  runQuestion,
  type FollowedRun,
} from "./runState";

const NO_TARGETS: WorkerTargets = { serverIds: [], folderIds: [], labels: [] };
const chosen = (t: WorkerTargets) => t.serverIds.length + t.folderIds.length + t.labels.length > 0;

// The targets a selection comes to, with those the run cannot reach named; re-read as the selection changes.
function useResolvedTargets(targets: WorkerTargets): { list: WorkerTarget[]; error: string | null } {
  const [state, setState] = useState<{ list: WorkerTarget[]; error: string | null }>({ list: [], error: null });
  useEffect(() => {
    if (!chosen(targets)) return;
    let live = true;
    worker
      .resolveTargets(targets)
      .then((list) => live && setState({ list, error: null }))
      .catch((e) => live && setState({ list: [], error: errorText(e) }));
    return () => {
      live = false;
    };
  }, [targets]);
  return chosen(targets) ? state : { list: [], error: null };
}

// The run followed live: its start answer, then its events.
export function useFollowedRun(): [FollowedRun | null, (run: FollowedRun | null) => void] {
  const [run, setRun] = useState<FollowedRun | null>(null);
  useEffect(() => worker.onRun((event) => setRun((r) => (r ? applyRunEvent(r, event) : r))), []);
  return [run, setRun];
}

interface Draft {
  request: WorkerRunRequest;
  // The job the request came from: runs carry its name.
  label: string | null;
}

interface Props {
  initial?: Draft | null;
  onSaveJob?: (r: WorkerRunRequest) => void;
  saveText?: string;
}

export function RunTab({ initial, onSaveJob, saveText = "Save as job…" }: Props) {
  const servers = useAppStore((s) => s.servers);
  const folders = useAppStore((s) => s.folders);
  useEffect(() => void loadInventory(), []);
  const [targets, setTargets] = useState<WorkerTargets>(initial?.request.targets ?? NO_TARGETS);
  const [kind, setKind] = useState(initial?.request.kind ?? "command");
  const [text, setText] = useState(initial?.request.text ?? "");
  const [envText, setEnvText] = useState(
    Object.entries(initial?.request.env ?? {})
      .map(([k, v]) => `${k}=${v}`)
      .join("\n"),
  );
  const [sudo, setSudo] = useState(initial?.request.sudo ?? false);
  const [timeout, setTimeoutSeconds] = useState(initial?.request.timeoutSeconds ?? 300);
  const [concurrency, setConcurrency] = useState(initial?.request.concurrency ?? 16);
  const [confirmAbove, setConfirmAbove] = useState(confirmAboveSetting(readKey(STORAGE_KEYS.workerConfirmAbove)));
  const [asking, setAsking] = useState<"confirm" | "sudo" | null>(null);
  const [run, setRun] = useFollowedRun();
  const resolved = useResolvedTargets(targets);
  const reachable = resolved.list.filter((t) => !t.unreachable).length;
  const { env, error: envError } = parseEnv(envText);

  const request = (): WorkerRunRequest => ({
    targets,
    kind,
    text,
    env,
    sudo,
    timeoutSeconds: timeout,
    concurrency,
  });
  const start = async (sudoPassword: string | null) => {
    setAsking(null);
    try {
      setRun(followed(await worker.start(request(), sudoPassword, initial?.label ?? null)));
    } catch (e) {
      toast("error", errorText(e));
    }
  };
  const [confirmLabels, setConfirmLabels] = useState(readKey(STORAGE_KEYS.workerConfirmLabels) ?? "PROD");
  const question = runQuestion(resolved.list, confirmAbove, text, confirmLabelsSetting(confirmLabels));
  const onRun = () => {
    if (question) setAsking("confirm");
    else if (sudo) setAsking("sudo");
    else void start(null);
  };

  return (
    <div className="grid h-full min-h-0 grid-cols-[300px_1fr] gap-4 p-4" data-worker-run-tab>
      <aside className="flex min-h-0 flex-col gap-2">
        <h2 className="text-sm font-semibold">Targets</h2>
        <div className="min-h-0 flex-1 overflow-auto rounded border border-default p-2">
          <TargetPicker folders={folders} servers={servers} value={targets} onChange={setTargets} />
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
      <div className="flex min-h-0 flex-col gap-3 overflow-auto pr-1">
        <PayloadEditor kind={kind} text={text} onKind={setKind} onText={setText} />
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
              value={envText}
              onChange={(e) => setEnvText(e.target.value)}
            />
            {envError && <p className="text-xs text-red-500">{envError}</p>}
          </div>
          <div className="flex flex-col gap-1 text-sm">
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={sudo} onChange={(e) => setSudo(e.target.checked)} /> Run with sudo
            </label>
            <label className="flex items-center gap-2">
              Time-out per host (s, 0: none)
              <input
                aria-label="Time-out per host"
                type="number"
                min={0}
                className="input w-20 px-2 py-1"
                value={timeout}
                onChange={(e) => setTimeoutSeconds(Math.max(0, Number(e.target.value)))}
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
                value={concurrency}
                onChange={(e) => setConcurrency(Math.min(256, Math.max(1, Number(e.target.value))))}
              />
            </label>
            <label className="flex items-center gap-2">
              Ask before more than
              <input
                aria-label="Ask before more hosts than"
                type="number"
                min={0}
                className="input w-20 px-2 py-1"
                value={confirmAbove}
                onChange={(e) => {
                  setConfirmAbove(Math.max(0, Number(e.target.value)));
                  writeKey(STORAGE_KEYS.workerConfirmAbove, e.target.value);
                }}
              />
              hosts
            </label>
            <label className="flex items-center gap-2">
              and before hosts labelled
              <input
                aria-label="Ask before hosts labelled"
                className="input w-28 px-2 py-1"
                placeholder="PROD, LIVE"
                value={confirmLabels}
                onChange={(e) => {
                  setConfirmLabels(e.target.value);
                  writeKey(STORAGE_KEYS.workerConfirmLabels, e.target.value);
                }}
              />
            </label>
          </div>
        </div>
        <div className="flex gap-2">
          <button
            type="button"
            className={primaryButton}
            disabled={reachable === 0 || !text.trim() || envError !== null || (run !== null && !run.finished)}
            onClick={onRun}
          >
            <Play size={14} className="mr-1 inline" /> Run on {reachable} {reachable === 1 ? "host" : "hosts"}
          </button>
          {onSaveJob && (
            <button
              type="button"
              className="text-sm text-accent"
              disabled={!text.trim() || resolved.list.length === 0}
              onClick={() => onSaveJob(request())}
            >
              {saveText}
            </button>
          )}
        </div>
        {run && <LiveRun run={run} onRun={setRun} />}
      </div>
      {asking === "confirm" && question && (
        <ConfirmDialog
          title={question.title}
          message={question.message}
          confirmText="Run"
          onConfirm={() => (sudo ? setAsking("sudo") : void start(null))}
          onCancel={() => setAsking((a) => (a === "confirm" ? null : a))}
        />
      )}
      {asking === "sudo" && <SudoPrompt onCancel={() => setAsking(null)} onRun={(password) => void start(password)} />}
    </div>
  );
}
