import { ErrorBox, fieldClass, labelClass, secondaryButton } from "../../components/ui";
import { Check2 } from "./parts";
import { useCommandHistorySettings } from "./useCommandHistorySettings";

// Commands typed in server terminals, kept in the profile and offered again as the user types.
export function CommandHistorySection() {
  const { settings, size, setSize, commitSize, error, save, clear } = useCommandHistorySettings();
  return (
    <section aria-label="Command history" className="space-y-2 pt-4">
      <h4 className={labelClass}>Command history</h4>
      <Check2
        label="Keep the commands typed in server terminals and suggest them"
        checked={settings?.enabled === true}
        onChange={(enabled) => void save({ enabled })}
      />
      <p className="text-xs text-tertiary">
        As you type at a prompt, the newest command of that server that starts the same shows greyed; the Right arrow
        takes it. Kept encrypted in this profile on this machine only. A line the terminal does not show as you type it
        (a password) is never kept, nor one you begin with a space.
      </p>
      <div className="flex items-end gap-3">
        <div>
          <label htmlFor="pref-history-size" className={labelClass}>
            Commands kept per server
          </label>
          <input
            id="pref-history-size"
            type="number"
            min={1}
            max={10000}
            value={size}
            disabled={!settings}
            onChange={(e) => setSize(e.target.value)}
            onBlur={commitSize}
            onKeyDown={(e) => e.key === "Enter" && commitSize()}
            className={`${fieldClass} w-32`}
          />
        </div>
        <button type="button" className={secondaryButton} onClick={() => void clear()}>
          Clear history
        </button>
      </div>
      {error && <ErrorBox message={error} />}
    </section>
  );
}
