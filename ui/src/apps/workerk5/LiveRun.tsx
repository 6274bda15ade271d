import { useState } from "react";
import { worker } from "../../lib/api/worker";
import { errorText } from "../../lib/errors";
import { toast } from "../../store/appStore";
import { HostActions } from "./HostActions";
import { RunView } from "./RunView";
import { followed, type FollowedRun } from "./runState";
import { SudoPrompt } from "./SudoPrompt";

// A run followed live, with cancel, "Run again on failed" (its sudo password asked again) and each host's
// answer taken further; the run again replaces it.
export function LiveRun({ run, onRun }: { run: FollowedRun; onRun: (run: FollowedRun) => void }) {
  const [askingSudo, setAskingSudo] = useState(false);
  const runAgain = async (sudoPassword: string | null) => {
    setAskingSudo(false);
    try {
      onRun(followed(await worker.runAgainOnFailed(run.runId, sudoPassword)));
    } catch (e) {
      toast("error", errorText(e));
    }
  };
  return (
    <>
      <RunView
        run={run}
        onCancel={() => void worker.cancel(run.runId).catch((e) => toast("error", errorText(e)))}
        onRunAgain={() => (run.request.sudo ? setAskingSudo(true) : void runAgain(null))}
        hostActions={(index, output) => (
          <HostActions
            serverId={run.hosts[index].serverId}
            hostName={run.hosts[index].name}
            runLabel={run.label || run.request.text.split("\n")[0].slice(0, 40)}
            output={output}
          />
        )}
      />
      {askingSudo && <SudoPrompt onCancel={() => setAskingSudo(false)} onRun={(password) => void runAgain(password)} />}
    </>
  );
}
