import { useCallback, useRef, useState } from "react";
import { errorText } from "../lib/errors";

// What a form's work gives back: nothing on success, or the text to show for a failure it found itself
// (a wrong password answered false, a check on the page).
export type FormWork = () => Promise<string | void>;

// The busy and error state of a form: one run at a time; a failure shows its text, or `failureText` in
// place of a thrown one when the form words it itself.
export function useFormAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const running = useRef(false);

  const run = useCallback(async (work: FormWork, failureText?: string): Promise<boolean> => {
    if (running.current) return false;
    running.current = true;
    setBusy(true);
    setError("");
    let failure: string;
    try {
      failure = (await work()) ?? "";
    } catch (thrown) {
      failure = failureText ?? errorText(thrown);
    } finally {
      running.current = false;
      setBusy(false);
    }
    setError(failure);
    return failure === "";
  }, []);

  return { busy, error, setError, run };
}
