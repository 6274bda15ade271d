import { labelClass } from "../../components/ui";
import { Check2, FieldError, NumberField, PageHead, type DraftPageProps } from "./parts";

export function SecurityPage(props: DraftPageProps) {
  const { draft, errors, edit } = props;
  return (
    <div className="space-y-4">
      <PageHead title="Security" line="Configure security and auto-lock settings" />
      <Check2
        label="Enable auto-lock after inactivity"
        checked={draft.autoLockEnabled}
        onChange={(v) => edit({ autoLockEnabled: v })}
      />
      {draft.autoLockEnabled && (
        <div>
          <label htmlFor="pref-lock-timeout" className={labelClass}>
            Auto-lock Timeout (minutes)
          </label>
          <NumberField id="pref-lock-timeout" field="autoLockTimeout" min={1} max={120} step={1} {...props} />
          <FieldError errors={errors} field="autoLockTimeout" />
          <p className="mt-1 text-xs text-tertiary">
            Lock the application after this many minutes of inactivity (1-120)
          </p>
        </div>
      )}
    </div>
  );
}
