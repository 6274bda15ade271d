// The run being written in the Run tab: its request with the environment as the user types it.
import { useCallback, useState } from "react";
import type { WorkerPayloadKind, WorkerRunRequest, WorkerTargets } from "../../lib/contract/records";
import { parseEnv } from "./runState";

export interface RunDraft {
  targets: WorkerTargets;
  kind: WorkerPayloadKind;
  text: string;
  // "NAME=value" lines.
  envText: string;
  sudo: boolean;
  timeoutSeconds: number;
  concurrency: number;
}

// A blank run, or the request of the job being edited.
export function draftOf(request?: WorkerRunRequest): RunDraft {
  return {
    targets: request?.targets ?? { serverIds: [], folderIds: [], labels: [] },
    kind: request?.kind ?? "command",
    text: request?.text ?? "",
    envText: Object.entries(request?.env ?? {})
      .map(([k, v]) => `${k}=${v}`)
      .join("\n"),
    sudo: request?.sudo ?? false,
    timeoutSeconds: request?.timeoutSeconds ?? 300,
    concurrency: request?.concurrency ?? 16,
  };
}

export function requestOf(draft: RunDraft, env: Record<string, string>): WorkerRunRequest {
  const { targets, kind, text, sudo, timeoutSeconds, concurrency } = draft;
  return { targets, kind, text, env, sudo, timeoutSeconds, concurrency };
}

export type ChangeDraft = <K extends keyof RunDraft>(key: K, value: RunDraft[K]) => void;

export function useRunDraft(initial?: WorkerRunRequest) {
  const [draft, setDraft] = useState(() => draftOf(initial));
  const change: ChangeDraft = useCallback((key, value) => setDraft((d) => ({ ...d, [key]: value })), []);
  const { env, error: envError } = parseEnv(draft.envText);
  return { draft, change, envError, request: () => requestOf(draft, env) };
}
