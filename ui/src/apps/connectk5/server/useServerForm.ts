import { useEffect, useState, type FormEvent } from "react";
import { servers as serversApi } from "../../../lib/api/inventory";
import type { Server, ServerInput } from "../../../store/types";
import {
  emptyServerForm,
  serverFormFrom,
  toServerInput,
  validateServerForm,
  type ServerForm,
  type ServerFormErrors,
} from "../serverForm";

// The server dialog's form: its fields, their errors, and the save under way.
export function useServerForm(
  server: Server | undefined,
  initialFolderId: string | null,
  onSave: (input: ServerInput) => Promise<void>,
) {
  const editing = !!server;
  const [form, setForm] = useState<ServerForm>(() =>
    server ? serverFormFrom(server) : emptyServerForm(initialFolderId),
  );
  const [errors, setErrors] = useState<ServerFormErrors>({});
  const [busy, setBusy] = useState(false);
  const update = (fields: Partial<ServerForm>) => setForm((f) => ({ ...f, ...fields }));
  const border = (field: keyof ServerFormErrors) => (errors[field] ? "border-red-500" : "");

  // A new key-file login starts from the user's usual key.
  useEffect(() => {
    if (form.authType !== "keyFile" || form.keyPath) return;
    let live = true;
    serversApi.defaultKeyFile().then(
      (path) => {
        if (live && path) setForm((f) => (f.keyPath ? f : { ...f, keyPath: path }));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [form.authType, form.keyPath]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const found = validateServerForm(form, editing);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setBusy(true);
    try {
      await onSave(toServerInput(form));
    } catch {
      // the caller reported it; the form stays open
    } finally {
      setBusy(false);
    }
  };
  return { form, setForm, errors, busy, editing, update, border, submit };
}
