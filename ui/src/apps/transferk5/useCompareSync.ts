import { useEffect, useState } from "react";
import { useLatest } from "../../hooks/useLatest";
import type { FolderCompareResult } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import type { PairSettings } from "../../lib/folderSync";
import { compareCountsText, compareFolders, runSync } from "../../store/folderSync";

export type CompareForm = Required<PairSettings>;
export type SetCompareField = <K extends keyof CompareForm>(key: K, value: CompareForm[K]) => void;

const EMPTY_FORM: CompareForm = {
  left: { serverId: null, path: "" },
  right: { serverId: null, path: "" },
  direction: "left_to_right",
  deletes: false,
  contentCheck: false,
  toleranceSeconds: 2,
  intervalMinutes: 0,
};

// Two folders compared and their plan synchronised. `busy` says what runs (with a comparison's counts so far);
// a plan on screen is compared again when the direction or the Delete tick changes, and after it has run.
export function useCompareSync(serverNames: Record<string, string>) {
  const [form, setForm] = useState<CompareForm>(EMPTY_FORM);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [compared, setCompared] = useState<{ id: string; result: FolderCompareResult } | null>(null);
  const set: SetCompareField = (key, value) => setForm((f) => ({ ...f, [key]: value }));

  // Both ways never deletes.
  const settings: CompareForm = { ...form, deletes: form.direction !== "both" && form.deletes };

  const compare = async () => {
    setBusy("Comparing…");
    setError("");
    setCompared(null);
    try {
      setCompared(await compareFolders(settings, (counts) => setBusy(`Comparing… ${compareCountsText(counts)}`)));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const sync = async () => {
    if (!compared) return;
    setBusy("Synchronising…");
    const done = await runSync(compared.id, settings, compared.result.plan.copy_bytes, serverNames);
    setBusy(null);
    setCompared(null);
    if (done) await compare();
  };
  const compareAgain = useLatest(() => {
    if (compared) void compare();
  });
  const { deletes, direction } = form;
  useEffect(() => compareAgain.current(), [deletes, direction, compareAgain]);

  const ready = form.left.path.trim() !== "" && form.right.path.trim() !== "" && busy === null;
  const canSync = !!compared && compared.result.plan.actions.length > 0 && busy === null;
  return { form, set, settings, busy, error, compared, compare, sync, ready, canSync };
}
