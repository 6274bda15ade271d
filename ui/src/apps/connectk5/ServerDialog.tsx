import { MarksFields } from "../../components/MarksFields";
import { Server as ServerIcon } from "lucide-react";
import { Modal } from "../../components/Modal";
import { SchemeSelect } from "../../components/SchemeSelect";
import { primaryButton, secondaryButton } from "../../components/ui";
import type { Server, ServerInput } from "../../store/types";
import { AuthSection } from "./server/AuthSection";
import { ConnectionSection } from "./server/ConnectionSection";
import { NameSection } from "./server/NameSection";
import { RouteSection } from "./server/RouteSection";
import { useServerForm } from "./server/useServerForm";

interface ServerDialogProps {
  server?: Server;
  initialFolderId?: string | null;
  onSave: (input: ServerInput) => Promise<void>;
  onCancel: () => void;
}

// The form's sections: where the server sits, how it is reached, how the user logs in, and (SSH) its route.
export function ServerDialog({ server, initialFolderId = null, onSave, onCancel }: ServerDialogProps) {
  const { form, setForm, errors, busy, editing, update, border, submit } = useServerForm(
    server,
    initialFolderId,
    onSave,
  );
  const ftp = form.protocol === "ftp" || form.protocol === "ftps";
  const telnet = form.protocol === "telnet";
  const kind = form.protocol === "serial" ? "serial line" : telnet ? "Telnet connection" : null;
  const section = { form, errors, editing, update, border };

  return (
    <Modal onClose={onCancel} dismissable={!busy} labelledBy="server-dialog-title" className="max-w-xl">
      <form onSubmit={submit} noValidate className="flex max-h-[90vh] flex-col">
        <div className="flex items-center gap-3 border-b border-default px-6 py-4">
          <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-accent-light text-accent">
            <ServerIcon size={20} />
          </div>
          <div>
            <h2 id="server-dialog-title" className="text-base font-semibold text-primary">
              {editing ? "Edit Server" : "Add New Server"}
            </h2>
            <p className="text-xs text-tertiary">
              {editing
                ? "Update server connection details"
                : `Configure ${kind ?? `${ftp ? (form.protocol === "ftps" ? "FTPS" : "FTP") : "SSH"} connection`} settings`}
            </p>
          </div>
        </div>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-6 py-5">
          <NameSection {...section} />
          <ConnectionSection {...section} setForm={setForm} />
          <AuthSection {...section} />
          {form.protocol === "ssh" && <RouteSection {...section} serverId={server?.id} />}
          <h3 className="pt-2 text-sm font-semibold text-primary">Colour and Label</h3>
          <MarksFields
            idPrefix="server"
            color={form.color}
            label={form.label}
            error={errors.label}
            onChange={(marks) => update(marks)}
          />
          <SchemeSelect
            id="server-scheme"
            value={form.terminalScheme}
            inherited="As its folder, else the default"
            onChange={(terminalScheme) => update({ terminalScheme })}
          />
        </div>
        <div className="flex justify-end gap-3 border-t border-default px-6 py-3">
          <button type="button" onClick={onCancel} className={secondaryButton}>
            Cancel
          </button>
          <button type="submit" disabled={busy} className={primaryButton}>
            {editing ? "Update Server" : "Create Server"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
