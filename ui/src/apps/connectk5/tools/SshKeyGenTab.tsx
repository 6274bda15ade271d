import { Field } from "../../../components/Field";
import { fieldClass, labelClass, primaryButton } from "../../../components/ui";
import { GeneratedKeys } from "./GeneratedKeys";
import { PassphraseFields } from "./PassphraseFields";
import { useSshKeyGen, type KeyGenOptions, type SetKeyGenOption } from "./useSshKeyGen";

const KEY_TYPES = [
  { value: "rsa", label: "RSA (Recommended)", hint: "RSA is widely supported and secure" },
  { value: "ed25519", label: "ED25519 (Modern)", hint: "ED25519 is faster and more secure than RSA" },
  { value: "ecdsa", label: "ECDSA", hint: "ECDSA offers good security with smaller keys" },
];
const KEY_SIZES = [
  { value: 2048, label: "2048 bits" },
  { value: 3072, label: "3072 bits" },
  { value: 4096, label: "4096 bits (Recommended)" },
];

export function SshKeyGenTab() {
  const { options, set, confirm, setConfirm, mismatch, busy, pair, generate } = useSshKeyGen();
  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4">
      <section className="flex flex-col gap-3 rounded-lg border border-default bg-primary p-4">
        <h3 className="font-semibold">Key Configuration</h3>
        <KeyTypeFields options={options} set={set} />
        <Field
          id="keygen-comment"
          label="Comment (optional):"
          value={options.comment}
          placeholder="user@hostname"
          onChange={(e) => set("comment", e.target.value)}
        />
        <PassphraseFields
          passphrase={options.passphrase}
          confirm={confirm}
          mismatch={mismatch}
          onPassphrase={(value) => set("passphrase", value)}
          onConfirm={setConfirm}
        />
        <button type="button" className={primaryButton} disabled={busy} onClick={() => void generate()}>
          {busy ? "Generating..." : "Generate SSH Key Pair"}
        </button>
      </section>
      {pair && <GeneratedKeys pair={pair} />}
    </div>
  );
}

// The key's type with a word on it, and for RSA its size.
function KeyTypeFields({ options, set }: { options: KeyGenOptions; set: SetKeyGenOption }) {
  const hint = KEY_TYPES.find((t) => t.value === options.keyType)?.hint;
  return (
    <>
      <div>
        <label htmlFor="keygen-type" className={labelClass}>
          Key Type:
        </label>
        <select
          id="keygen-type"
          className={fieldClass}
          value={options.keyType}
          onChange={(e) => set("keyType", e.target.value)}
        >
          {KEY_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
        <p className="mt-1 text-xs text-tertiary">{hint}</p>
      </div>
      {options.keyType === "rsa" && (
        <div>
          <label htmlFor="keygen-size" className={labelClass}>
            Key Size:
          </label>
          <select
            id="keygen-size"
            className={fieldClass}
            value={options.keySize}
            onChange={(e) => set("keySize", Number(e.target.value))}
          >
            {KEY_SIZES.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </div>
      )}
    </>
  );
}
