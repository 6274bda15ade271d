import { Check, Circle, Info, UserPlus } from "lucide-react";
import { Field } from "../../components/Field";
import { PasswordField } from "../../components/PasswordField";
import { ErrorBox, primaryButton, secondaryButton } from "../../components/ui";
import { PASSWORD_RULES } from "../../lib/passwordStrength";
import { EntryCard } from "../EntryBackdrop";
import { SetupHeading } from "./SetupHeading";
import { useCreateProfile } from "./useCreateProfile";

interface Props {
  // The new profile is open and unlocked by then: its password was just typed twice.
  onComplete: () => void;
  onCancel?: () => void;
}

// Every rule the profile's password must meet, shown before the first try and ticked off while typing.
function PasswordRules({ password }: { password: string }) {
  return (
    <ul className="mt-2 grid grid-cols-2 gap-x-3 gap-y-1 text-xs" aria-label="Password rules">
      {PASSWORD_RULES.map((rule) => {
        const met = rule.test(password);
        return (
          <li
            key={rule.text}
            data-rule-met={met}
            className={`flex items-center gap-1.5 ${met ? "text-green-600 dark:text-green-400" : "text-tertiary"}`}
          >
            {met ? <Check size={12} /> : <Circle size={12} />}
            {rule.text}
          </li>
        );
      })}
    </ul>
  );
}

interface NewProfileFieldsProps {
  idPrefix: string;
  name: string;
  onName: (name: string) => void;
  password: string;
  onPassword: (password: string) => void;
  confirm: string;
  onConfirm: (confirm: string) => void;
}

// A new profile's name and its master password, typed twice, with the rules it must meet.
export function NewProfileFields(p: NewProfileFieldsProps) {
  return (
    <>
      <Field
        id={`${p.idPrefix}-name`}
        label="Profile Name"
        required
        autoFocus
        value={p.name}
        onChange={(event) => p.onName(event.target.value)}
        placeholder="e.g. Ada Lovelace"
        autoComplete="off"
        spellCheck={false}
      />
      <PasswordField
        id={`${p.idPrefix}-password`}
        label="Master Password"
        strength
        required
        value={p.password}
        onChange={p.onPassword}
        placeholder="Enter master password"
        autoComplete="new-password"
      />
      <PasswordRules password={p.password} />
      <PasswordField
        id={`${p.idPrefix}-password-confirm`}
        label="Confirm Password"
        required
        value={p.confirm}
        onChange={p.onConfirm}
        placeholder="Confirm master password"
        autoComplete="new-password"
      />
    </>
  );
}

export function CreateProfileForm({ onComplete, onCancel }: Props) {
  const { name, setName, password, setPassword, confirm, setConfirm, busy, error, submit } =
    useCreateProfile(onComplete);

  return (
    <EntryCard className="max-w-md">
      <form onSubmit={submit} className="space-y-5" aria-label="Create Profile">
        <SetupHeading
          icon={<UserPlus size={22} />}
          title="Create Profile"
          text="Set up your identity and secure it with a master password."
          back={onCancel && { label: "Back to profiles", onClick: onCancel }}
        />

        <NewProfileFields
          idPrefix="profile"
          name={name}
          onName={setName}
          password={password}
          onPassword={setPassword}
          confirm={confirm}
          onConfirm={setConfirm}
        />

        <ErrorBox message={error} />
        <div className="flex gap-2.5 rounded-lg border border-blue-500/25 bg-blue-500/10 px-3 py-2.5 text-sm text-blue-800 dark:text-blue-200">
          <Info size={16} className="mt-0.5 shrink-0" />
          <p>
            <strong>Important:</strong> This password encrypts all your profile data. If you forget it, you'll lose
            access to all saved connections for this profile.
          </p>
        </div>

        <div className="flex justify-end gap-3 pt-1">
          {onCancel && (
            <button type="button" onClick={onCancel} className={secondaryButton}>
              Cancel
            </button>
          )}
          <button type="submit" disabled={busy} className={`${primaryButton} ${onCancel ? "" : "w-full"}`}>
            {busy ? "Creating..." : "Create Profile"}
          </button>
        </div>
      </form>
    </EntryCard>
  );
}
