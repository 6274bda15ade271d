import { useState } from "react";
import { ArrowLeft, RefreshCw } from "lucide-react";
import { ErrorBox, fieldClass, labelClass, primaryButton } from "../../components/ui";
import { useFormAction } from "../../hooks/useFormAction";
import type { SyncBackendInput } from "../../lib/contract/records";
import { BackendFields } from "../../layout/sync/BackendForm";
import { useAppStore } from "../../store/appStore";
import { EntryCard } from "../EntryBackdrop";
import { NewProfileFields } from "./CreateProfileForm";
import { joinFormProblem, joinFromFirstStart } from "./joinSync";

function JoinHeading({ onBack }: { onBack: () => void }) {
  return (
    <div className="flex items-start gap-3">
      <button
        type="button"
        onClick={onBack}
        aria-label="Back to Create Profile"
        title="Back to Create Profile"
        className="mt-0.5 rounded-lg p-1.5 text-tertiary transition hover:bg-hover hover:text-primary"
      >
        <ArrowLeft size={18} />
      </button>
      <div className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-accent-light text-accent">
        <RefreshCw size={22} />
      </div>
      <div>
        <h1 className="text-xl font-semibold tracking-tight text-primary">Join Sync</h1>
        <p className="text-sm text-secondary">
          Bring the profile of another machine here: its servers, vault and settings follow.
        </p>
      </div>
    </div>
  );
}

// First start on a second machine: a profile of this machine's own, filled by the sync the other one started.
export function JoinSyncForm({ onComplete, onBack }: { onComplete: () => void; onBack: () => void }) {
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [backend, setBackend] = useState<SyncBackendInput>({ kind: "folder" });
  const [key, setKey] = useState("");
  const { busy, error, run } = useFormAction();
  const setAuthenticated = useAppStore((state) => state.setAuthenticated);
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const join = { name, password, confirm, backend, key };
      const problem = joinFormProblem(join);
      if (problem) return problem;
      setAuthenticated(true, await joinFromFirstStart(join));
      onComplete();
    });
  };
  return (
    <EntryCard className="max-w-md">
      <form onSubmit={submit} className="space-y-4" aria-label="Join Sync">
        <JoinHeading onBack={onBack} />
        <NewProfileFields
          idPrefix="join-profile"
          name={name}
          onName={setName}
          password={password}
          onPassword={setPassword}
          confirm={confirm}
          onConfirm={setConfirm}
        />
        <BackendFields backend={backend} onChange={setBackend} />
        <div>
          <label htmlFor="join-sync-key" className={labelClass}>
            Sync key of the other machine
          </label>
          <input
            id="join-sync-key"
            spellCheck={false}
            placeholder="XXXX-XXXX-…"
            value={key}
            onChange={(e) => setKey(e.target.value)}
            className={`${fieldClass} font-mono`}
          />
        </div>
        <ErrorBox message={error} />
        <button type="submit" disabled={busy} className={`${primaryButton} w-full`}>
          {busy ? "Joining..." : "Join Sync"}
        </button>
      </form>
    </EntryCard>
  );
}
