import { labelClass } from "../../components/ui";
import { FieldError, NumberField, PageHead, type DraftPageProps } from "./parts";

export function EditorPage(props: DraftPageProps) {
  return (
    <div>
      <PageHead title="Editor" line="Configure editor behavior and autosave settings" />
      <label htmlFor="pref-autosave" className={labelClass}>
        Autosave Delay (milliseconds)
      </label>
      <NumberField id="pref-autosave" field="autosaveDelay" min={500} max={30000} step={100} {...props} />
      <FieldError errors={props.errors} field="autosaveDelay" />
      <p className="mt-1 text-xs text-tertiary">Time to wait after typing before auto-saving (500-30000ms)</p>
    </div>
  );
}
