import { useState } from "react";
import { RefreshCw } from "lucide-react";
import { ErrorBox, fieldClass, labelClass, primaryButton } from "../../components/ui";
import { useFormAction } from "../../hooks/useFormAction";
import type { SyncBackendInput } from "../../lib/contract/records";
import { BackendFields } from "../../layout/sync/BackendForm";
import { useAppStore } from "../../store/appStore";
import { EntryCard } from "../EntryBackdrop";
import { NewProfileFields } from "./CreateProfileForm";
import { joinFormProblem, joinFromFirstStart } from "./joinSync";
import { SetupHeading } from "./SetupHeading";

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
        <SetupHeading
          icon={<RefreshCw size={22} />}
          title="Join Sync"
          text="Bring the profile of another machine here: its servers, vault and settings follow."
          back={{ label: "Back to Create Profile", onClick: onBack }}
        />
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
