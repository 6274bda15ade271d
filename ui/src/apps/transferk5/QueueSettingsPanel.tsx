import { useState } from "react";
import { fieldClass, secondaryButton } from "../../components/ui";
import type { TransferQueueSettings } from "../../lib/contract/records";
import { useAppStore } from "../../store/appStore";
import { saveQueueSettings } from "../../store/transferQueue";

const KIB = 1024;

// How many transfers run at once, and a speed limit per server (KiB/s; empty for none). The form starts
// over from what was saved whenever that changes.
export function QueueSettingsPanel() {
  const saved = useAppStore((s) => s.queueSettings);
  return saved ? <SettingsForm key={JSON.stringify(saved)} saved={saved} /> : null;
}

function SettingsForm({ saved }: { saved: TransferQueueSettings }) {
  const servers = useAppStore((s) => s.servers);
  const [draft, setDraft] = useState(saved);

  const setLimit = (serverId: string, text: string) => {
    const speedLimits = { ...draft.speedLimits };
    const kib = Number.parseInt(text, 10);
    if (Number.isFinite(kib) && kib > 0) speedLimits[serverId] = kib * KIB;
    else delete speedLimits[serverId];
    setDraft({ ...draft, speedLimits });
  };

  return (
    <section aria-label="Transfer settings" className="rounded-xl border border-default p-4" data-queue-settings>
      <h3 className="mb-3 text-sm font-semibold text-primary">Settings</h3>
      <label className="flex items-center gap-3 text-sm text-secondary">
        Transfers at once
        <input
          aria-label="Transfers at once"
          type="number"
          min={1}
          max={16}
          className={`${fieldClass} w-24`}
          value={draft.maxRunning}
          onChange={(e) => setDraft({ ...draft, maxRunning: Number.parseInt(e.target.value, 10) || 1 })}
        />
      </label>
      {servers.length > 0 && (
        <table className="mt-3 w-full text-sm">
          <tbody>
            {servers.map((s) => (
              <tr key={s.id}>
                <td className="py-1 text-secondary">{s.name}</td>
                <td className="py-1">
                  <input
                    aria-label={`Speed limit for ${s.name}`}
                    type="number"
                    min={0}
                    placeholder="no limit"
                    className={`${fieldClass} w-32`}
                    value={draft.speedLimits[s.id] ? Math.round(draft.speedLimits[s.id] / KIB) : ""}
                    onChange={(e) => setLimit(s.id, e.target.value)}
                  />
                  <span className="ml-2 text-xs text-tertiary">KiB/s</span>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <button type="button" className={`${secondaryButton} mt-3`} onClick={() => void saveQueueSettings(draft)}>
        Save settings
      </button>
    </section>
  );
}
