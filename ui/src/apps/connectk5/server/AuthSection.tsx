import { fieldClass } from "../../../components/ui";
import { TelnetFields } from "../TelnetFields";
import { FieldBlock, noAssist, type SectionProps } from "./formParts";

const SSH_AUTH = [
  { type: "privateKey", label: "Private Key" },
  { type: "keyFile", label: "Key File" },
  { type: "agent", label: "SSH Agent" },
] as const;

function AuthChoice({ form, update }: SectionProps) {
  const ftp = form.protocol !== "ssh";
  return (
    <div className="flex gap-4 text-sm text-primary" role="radiogroup" aria-label="Authentication Method">
      <label className="flex items-center gap-1.5">
        <input
          type="radio"
          name="auth"
          checked={form.authType === "password"}
          onChange={() => update({ authType: "password" })}
        />{" "}
        Password
      </label>
      {SSH_AUTH.map(({ type, label }) => (
        <label key={type} className={`flex items-center gap-1.5 ${ftp ? "opacity-50" : ""}`}>
          <input
            type="radio"
            name="auth"
            disabled={ftp}
            checked={form.authType === type}
            onChange={() => update({ authType: type })}
          />
          {label} {ftp && <span className="rounded bg-tertiary px-1 text-xs">SSH Only</span>}
        </label>
      ))}
    </div>
  );
}

function SecretField({ form, errors, editing, update, border }: SectionProps) {
  if (form.authType === "password")
    return (
      <FieldBlock id="server-password" label={editing ? "Password" : "Password *"} error={errors.password}>
        <input
          id="server-password"
          type="password"
          {...noAssist}
          autoComplete="new-password"
          placeholder={editing ? "Leave empty to keep current password" : "Enter password"}
          value={form.password}
          onChange={(e) => update({ password: e.target.value })}
          className={`${fieldClass} ${border("password")}`}
        />
      </FieldBlock>
    );
  if (form.authType !== "privateKey") return null;
  return (
    <FieldBlock id="server-key" label={editing ? "Private Key" : "Private Key *"} error={errors.privateKey}>
      <textarea
        id="server-key"
        rows={6}
        {...noAssist}
        placeholder={
          editing
            ? "Leave empty to keep current key"
            : "-----BEGIN OPENSSH PRIVATE KEY-----\n...\n-----END OPENSSH PRIVATE KEY-----"
        }
        value={form.privateKey}
        onChange={(e) => update({ privateKey: e.target.value })}
        className={`${fieldClass} font-mono text-xs ${border("privateKey")}`}
      />
    </FieldBlock>
  );
}

export function AuthSection(props: SectionProps) {
  const { form, errors, update, border } = props;
  // A telnet login is the server's own, typed in its terminal: nothing of it is stored here.
  if (form.protocol === "telnet") return <TelnetFields />;
  // A serial line has no login of its own here: whatever asks for one does so in the terminal.
  if (form.protocol === "serial") return null;
  return (
    <>
      <h3 className="pt-2 text-sm font-semibold text-primary">Authentication Method</h3>
      {form.protocol !== "ssh" && (
        <p className="text-xs text-tertiary">ℹ️ FTP/FTPS only supports password authentication</p>
      )}
      <AuthChoice {...props} />
      {form.authType === "agent" && (
        <p className="text-xs text-tertiary">Logs in with the keys of your running SSH agent (SSH_AUTH_SOCK).</p>
      )}
      {form.authType === "keyFile" && (
        <FieldBlock
          id="server-key-path"
          label="Key File *"
          error={errors.keyPath}
          hint="Read when connecting; a passphrase is asked for when the key has one"
        >
          <input
            id="server-key-path"
            {...noAssist}
            placeholder="~/.ssh/id_ed25519"
            value={form.keyPath}
            onChange={(e) => update({ keyPath: e.target.value })}
            className={`${fieldClass} font-mono text-xs ${border("keyPath")}`}
          />
        </FieldBlock>
      )}
      <SecretField {...props} />
    </>
  );
}
