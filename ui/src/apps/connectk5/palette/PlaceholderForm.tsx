import { useEffect, useRef, useState } from "react";
import { primaryButton, secondaryButton } from "../../../components/ui";
import { missingPlaceholder, placeholders } from "../../../lib/snippets";
import { sendText } from "./sendToTerminal";
import type { Entry } from "./usePaletteEntries";

// Values for a snippet's placeholders, asked for before it is sent: it opens on the first, and sends only once
// each has one.
export function PlaceholderForm({ entry, onDone }: { entry: Entry; onDone: () => void }) {
  const names = placeholders(entry.send!.body);
  const [values, setValues] = useState<Record<string, string>>({});
  const [missing, setMissing] = useState<string | null>(null);
  const form = useRef<HTMLFormElement>(null);
  const focusField = (name: string) =>
    form.current?.querySelector<HTMLInputElement>(`[data-placeholder="${CSS.escape(name)}"]`)?.focus();
  // The form takes the palette's place in the same dialog, after the dialog placed its own focus.
  useEffect(() => {
    if (names.length > 0) focusField(names[0]);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <form
      ref={form}
      noValidate
      className="space-y-2 p-3"
      onSubmit={(event) => {
        event.preventDefault();
        const empty = missingPlaceholder(names, values);
        setMissing(empty);
        if (empty !== null) {
          focusField(empty);
          return;
        }
        onDone();
        sendText(entry.send!.body, values, entry.send!.runAtOnce);
      }}
    >
      <p className="text-sm font-medium text-primary">{entry.title}</p>
      {names.map((name, i) => (
        <label key={name} className="block text-xs text-secondary">
          {name}
          <input
            data-autofocus={i === 0 ? "" : undefined}
            data-placeholder={name}
            required
            aria-invalid={missing === name}
            className="mt-0.5 w-full rounded-md border border-default bg-primary px-2 py-1 text-sm text-primary"
            value={values[name] ?? ""}
            onChange={(event) => setValues({ ...values, [name]: event.target.value })}
          />
        </label>
      ))}
      {missing !== null && (
        <p role="alert" className="text-xs text-red-500">
          Enter a value for {missing}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" className={secondaryButton} onClick={onDone}>
          Cancel
        </button>
        <button type="submit" className={primaryButton}>
          Send
        </button>
      </div>
    </form>
  );
}
