import { useEffect, useState } from "react";
import type { CommandHistorySettings } from "../../lib/contract/records";
import { errorText } from "../../lib/errors";
import { useAppStore } from "../../store/appStore";
import { clearHistory, readHistorySettings, saveHistorySettings } from "../../store/commandHistory";

// The command history's settings, applied as they change, and its clearing.
export function useCommandHistorySettings() {
  const [settings, setSettings] = useState<CommandHistorySettings | null>(null);
  const [size, setSize] = useState("");
  const [error, setError] = useState("");

  useEffect(() => {
    let current = true;
    readHistorySettings().then(
      (read) => current && (setSettings(read), setSize(String(read.perServer))),
      (failure) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, []);

  const save = async (change: Partial<CommandHistorySettings>) => {
    if (!settings) return;
    const next = { ...settings, ...change };
    try {
      const saved = await saveHistorySettings(next.enabled, next.perServer);
      setSettings(saved);
      setSize(String(saved.perServer));
      setError("");
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const clear = async () => {
    try {
      await clearHistory();
      useAppStore.getState().addToast("success", "Command history cleared");
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const commitSize = () => {
    if (settings && size !== String(settings.perServer)) void save({ perServer: Number(size) });
  };
  return { settings, size, setSize, commitSize, error, save, clear };
}
