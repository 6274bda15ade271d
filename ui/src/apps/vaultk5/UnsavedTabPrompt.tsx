import { Prompt } from "../../components/Prompt";
import { dangerButton, primaryButton } from "../../components/ui";
import type { VaultTab } from "../../store/types";

interface Props {
  tab: VaultTab;
  onDiscard: () => void;
  onSave: () => void;
  onCancel: () => void;
}

export function UnsavedTabPrompt({ tab, onDiscard, onSave, onCancel }: Props) {
  return (
    <Prompt
      titleId="vault-prompt-title"
      title="Unsaved Changes"
      onCancel={onCancel}
      actions={
        <>
          <button type="button" className={dangerButton} onClick={onDiscard}>
            Don't Save
          </button>
          <button type="button" className={primaryButton} onClick={onSave}>
            Save
          </button>
        </>
      }
    >
      Do you want to save changes to "{tab.title}"?
    </Prompt>
  );
}
