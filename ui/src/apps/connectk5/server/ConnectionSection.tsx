import { Check, TriangleAlert } from "lucide-react";
import { fieldClass } from "../../../components/ui";
import type { Protocol } from "../../../store/types";
import { SerialFields } from "../SerialFields";
import { parsePort, withProtocol, type ServerForm } from "../serverForm";
import { useSerialDevices } from "../useSerialDevices";
import { FieldBlock, noAssist, type SectionProps } from "./formParts";

const PROTOCOL_HINT: Record<Protocol, string> = {
  ssh: "Secure terminal and file transfer",
  ftp: "Unencrypted file transfer (not recommended)",
  ftps: "Secure file transfer with SSL/TLS",
  telnet: "Unencrypted terminal for devices without SSH (sends everything in clear)",
  serial: "A serial line on this computer (a console cable, a USB adapter)",
};

function ProtocolField({
  form,
  setForm,
}: {
  form: ServerForm;
  setForm: (change: (f: ServerForm) => ServerForm) => void;
}) {
  const unencrypted = form.protocol === "ftp" || form.protocol === "telnet";
  return (
    <FieldBlock
      id="server-protocol"
      label="Protocol *"
      hint={
        <p
          className={`mt-1 flex items-center gap-1 text-xs ${unencrypted ? "text-amber-600 dark:text-amber-400" : "text-tertiary"}`}
        >
          {unencrypted ? <TriangleAlert size={12} aria-hidden /> : <Check size={12} aria-hidden />}
          {PROTOCOL_HINT[form.protocol]}
        </p>
      }
    >
      <select
        id="server-protocol"
        value={form.protocol}
        onChange={(e) => setForm((f) => withProtocol(f, e.target.value as Protocol))}
        className={fieldClass}
      >
        <option value="ssh">SSH (Secure Shell + SFTP)</option>
        <option value="ftp">FTP (File Transfer Protocol)</option>
        <option value="ftps">FTPS (FTP over SSL/TLS)</option>
        <option value="telnet">Telnet (plain-text terminal)</option>
        <option value="serial">Serial line (console cable)</option>
      </select>
    </FieldBlock>
  );
}

type ConnectionProps = SectionProps & { setForm: (change: (f: ServerForm) => ServerForm) => void };

// A serial line is its device and line settings, in place of host, port and user.
function SerialLineFields({ form, errors, update }: Pick<ConnectionProps, "form" | "errors" | "update">) {
  const devices = useSerialDevices(true);
  return (
    <div data-serial-line-fields>
      <SerialFields
        settings={form.serial}
        devices={devices}
        onChange={(fields) => update({ serial: { ...form.serial, ...fields } })}
      />
      {errors.device && (
        <p className="mt-1 text-xs text-red-500" role="alert">
          {errors.device}
        </p>
      )}
    </div>
  );
}

export function ConnectionSection({ form, errors, update, border, setForm }: ConnectionProps) {
  if (form.protocol === "serial")
    return (
      <>
        <h3 className="pt-2 text-sm font-semibold text-primary">Connection Details</h3>
        <ProtocolField form={form} setForm={setForm} />
        <SerialLineFields form={form} errors={errors} update={update} />
      </>
    );
  return (
    <>
      <h3 className="pt-2 text-sm font-semibold text-primary">Connection Details</h3>
      <ProtocolField form={form} setForm={setForm} />
      <div className="grid grid-cols-3 gap-3">
        <div className="col-span-2">
          <FieldBlock id="server-host" label="Host *" error={errors.host}>
            <input
              id="server-host"
              {...noAssist}
              placeholder="server.example.com"
              value={form.host}
              onChange={(e) => update({ host: e.target.value })}
              className={`${fieldClass} ${border("host")}`}
            />
          </FieldBlock>
        </div>
        <FieldBlock id="server-port" label="Port *" error={errors.port}>
          <input
            id="server-port"
            type="number"
            min={1}
            max={65535}
            {...noAssist}
            value={form.port}
            onChange={(e) => update({ port: parsePort(e.target.value) })}
            className={`${fieldClass} ${border("port")}`}
          />
        </FieldBlock>
      </div>
      <FieldBlock
        id="server-username"
        label={form.protocol === "telnet" ? "Username" : "Username *"}
        error={errors.username}
      >
        <input
          id="server-username"
          {...noAssist}
          placeholder="root"
          value={form.username}
          onChange={(e) => update({ username: e.target.value })}
          className={`${fieldClass} ${border("username")}`}
        />
      </FieldBlock>
      {(form.protocol === "ftp" || form.protocol === "ftps") && (
        <label className="flex items-start gap-2 text-sm text-primary">
          <input
            type="checkbox"
            checked={form.usePassiveMode}
            onChange={(e) => update({ usePassiveMode: e.target.checked })}
            className="mt-0.5"
          />
          <span>
            Use Passive Mode
            <span className="block text-xs text-tertiary">Recommended for connections through firewalls and NAT</span>
          </span>
        </label>
      )}
    </>
  );
}
