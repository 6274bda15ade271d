import { useEffect, useState } from "react";
import { shell } from "../../lib/bridge";
import { ssh } from "../../lib/api/remote";
import { errorText } from "../../lib/errors";
import { draftOf, settingsOf, type SessionLogDraft } from "../../lib/sessionLogRules";
import { useAppStore } from "../../store/appStore";

// Whose sessions the form sets: "" is the default for all, "local" the local shells, else a server's id.
export const DEFAULT_TARGET = "";

// The session log settings of one target, read when the target changes, edited and saved.
export function useSessionLogSettings(target: string) {
  const [own, setOwn] = useState(true);
  const [draft, setDraft] = useState<SessionLogDraft>(draftOf(null));
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let current = true;
    ssh.logSettings(target || null).then(
      (settings) => {
        if (!current) return;
        setOwn(target === DEFAULT_TARGET || settings !== null);
        setDraft(draftOf(settings));
        setError("");
      },
      (failure) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [target]);

  const edit = (fields: Partial<SessionLogDraft>) => setDraft((d) => ({ ...d, ...fields }));
  const choose = async () => {
    const picked = await shell.dialog.open({ directory: true, title: "Folder for session logs" }).catch(() => null);
    if (typeof picked === "string") edit({ folder: picked });
  };
  const save = async () => {
    const result = own ? settingsOf(draft) : { settings: null };
    if ("error" in result) return setError(result.error);
    setBusy(true);
    try {
      await ssh.saveLogSettings(target || null, result.settings);
      setError("");
      useAppStore.getState().addToast("success", "Session log settings saved");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  return { own, setOwn, draft, error, busy, edit, choose, save };
}
