import { Play } from "lucide-react";
import type { WorkerRunRequest } from "../../lib/contract/records";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { primaryButton } from "../../components/ui";
import { LiveRun } from "./LiveRun";
import { PayloadEditor } from "./PayloadEditor";
import { RunOptions } from "./RunOptions";
import { useRunDraft } from "./runDraft";
import { confirmLabelsSetting, runQuestion } from "./runState";
import { SudoPrompt } from "./SudoPrompt";
import { TargetsPanel } from "./TargetsPanel";
import { useConfirmSettings } from "./useConfirmSettings";
import { useResolvedTargets } from "./useResolvedTargets";
import { useRunLaunch } from "./useRunLaunch";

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
  const { draft, change, envError, request } = useRunDraft(initial?.request);
  const confirm = useConfirmSettings();
  const resolved = useResolvedTargets(draft.targets);
  const reachable = resolved.list.filter((t) => !t.unreachable).length;
  const question = runQuestion(resolved.list, confirm.above, draft.text, confirmLabelsSetting(confirm.labels));
  const launch = useRunLaunch(request, initial?.label ?? null, { question: question !== null, sudo: draft.sudo });
  const running = launch.run !== null && !launch.run.finished;
  const written = draft.text.trim() !== "";

  return (
    <div className="grid h-full min-h-0 grid-cols-[300px_1fr] gap-4 p-4" data-worker-run-tab>
      <TargetsPanel value={draft.targets} onChange={(t) => change("targets", t)} resolved={resolved} />
      <div className="flex min-h-0 flex-col gap-3 overflow-auto pr-1">
        <PayloadEditor
          kind={draft.kind}
          text={draft.text}
          onKind={(k) => change("kind", k)}
          onText={(t) => change("text", t)}
        />
        <RunOptions draft={draft} change={change} envError={envError} confirm={confirm} />
        <div className="flex gap-2">
          <button
            type="button"
            className={primaryButton}
            disabled={reachable === 0 || !written || envError !== null || running}
            onClick={launch.launch}
          >
            <Play size={14} className="mr-1 inline" /> Run on {reachable} {reachable === 1 ? "host" : "hosts"}
          </button>
          {onSaveJob && (
            <button
              type="button"
              className="text-sm text-accent"
              disabled={!written || resolved.list.length === 0}
              onClick={() => onSaveJob(request())}
            >
              {saveText}
            </button>
          )}
        </div>
        {launch.run && <LiveRun run={launch.run} onRun={launch.setRun} />}
      </div>
      {launch.asking === "question" && question && (
        <ConfirmDialog
          title={question.title}
          message={question.message}
          confirmText="Run"
          onConfirm={launch.answered}
          onCancel={launch.cancelQuestion}
        />
      )}
      {launch.asking === "sudo" && (
        <SudoPrompt onCancel={launch.cancelSudo} onRun={(password) => void launch.start(password)} />
      )}
    </div>
  );
}
