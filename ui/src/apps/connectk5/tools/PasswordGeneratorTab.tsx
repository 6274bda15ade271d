import { GeneratedPassword } from "./GeneratedPassword";
import { PasswordHistory } from "./PasswordHistory";
import { PasswordOptionsForm } from "./PasswordOptionsForm";
import { useCopyText } from "./useCopyText";
import { usePasswordGenerator } from "./usePasswordGenerator";

export function PasswordGeneratorTab() {
  const { options, set, password, strength, percent, history, generate } = usePasswordGenerator();
  const { copied, copy } = useCopyText();
  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4">
      <GeneratedPassword
        password={password}
        strength={strength}
        percent={percent}
        copied={copied}
        onCopy={() => void copy(password, true)}
        onRegenerate={() => generate()}
      />
      <PasswordOptionsForm options={options} set={set} />
      {history.length > 0 && <PasswordHistory history={history} onCopy={(p) => void copy(p, false)} />}
    </div>
  );
}
